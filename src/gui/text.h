#pragma once
// Text: the built-in faces, the shaper with its cache, and labels.
//
// Three faces are built into the program (embedded at build time, registered on first use):
// proportional Inter (Regular, Medium, SemiBold, Bold), monospaced JetBrains Mono (Regular,
// Medium, Bold), and "Korvane CJK" (Regular, Bold), Noto Sans CJK SC cut down at build time to the
// Chinese characters of the program's own texts (src/CMakeLists.txt). Inter and JetBrains Mono
// have no Chinese glyphs; Korvane CJK is their first fallback, so the program's texts look the
// same on every machine. Chinese it does not have (a document's text) comes from the system's
// fonts through Qt's font fallback (Noto Sans CJK on Debian, Microsoft YaHei on Windows).
//
// Line heights are the Latin face's alone: a line's ascent, descent and height are those of
// Inter or JetBrains Mono at its size, whichever faces its glyphs come from, so a label, button
// or row is as tall in Chinese as in Latin (the CJK faces' own line spacing is much larger).
//
// Shaping (QTextLayout: HarfBuzz, bidi, fallback) is the expensive part of text, so results are
// cached by everything that changes them: text, face, weight, size in pixels, width limit and
// maximum lines. An unchanged label costs one hash lookup per frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>

#include "gui/layout.h"

namespace korvane::gui {

enum class Typeface : std::uint8_t { Proportional, Monospace };

// The family name of the built-in CJK face.
inline constexpr char cjkFamily[] = "Korvane CJK";

// The usual 100–900 scale.
enum class FontWeight : int { Normal = 400, Medium = 500, SemiBold = 600, Bold = 700 };

// The text shown at the end of a cut line.
inline constexpr std::string_view ellipsis = "…";

// Registers the embedded faces with Qt's font database, once. Needs a QGuiApplication; the
// shaper calls it itself. Returns false if a face could not be registered (the system's fonts
// then stand in for it).
bool loadFonts();

// The QFont for a face, weight and pixel size, with the fallback families set.
QFont fontFor(Typeface face, FontWeight weight, int pixelSize);

struct ShapedLine {
  QList<QGlyphRun> runs;  // positions relative to the text's top-left corner
  float width = 0;
  QRectF ink;  // where the glyphs' outlines reach, relative to the text's top-left corner
};

// The result of shaping: immutable, shared by the cache and the ops that draw it.
struct ShapedText {
  std::string text;  // what is shown, lines joined by '\n', "…" included where cut
  std::vector<ShapedLine> lines;
  Size size;       // whole pixels, rounded up
  int ascent = 0;  // top to the first line's baseline
  bool truncated = false;
};

// Not thread-safe: one shaper serves the GUI thread.
class Shaper {
 public:
  // Lays `text` (UTF-8) out in lines no wider than `maxWidth` pixels, at most `maxLines` of them
  // (0: no limit). Text that needs more lines, or does not fit, is cut: the last line shows as
  // much as fits followed by "…". A '\n' in the text starts a new line.
  std::shared_ptr<const ShapedText> shape(std::string_view text, Typeface face, FontWeight weight,
                                          int pixelSize, int maxWidth, int maxLines);

  std::size_t cacheSize() const { return cache_.size(); }
  // How many times text was actually shaped (cache misses).
  std::uint64_t shapings() const { return shapings_; }

 private:
  struct Key {
    std::string text;
    Typeface face;
    FontWeight weight;
    int pixelSize, maxWidth, maxLines;
  };
  struct KeyView {
    std::string_view text;
    Typeface face;
    FontWeight weight;
    int pixelSize, maxWidth, maxLines;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(const KeyView& k) const;
    std::size_t operator()(const Key& k) const;
  };
  struct Equal {
    using is_transparent = void;
    static KeyView view(const Key& k) {
      return {k.text, k.face, k.weight, k.pixelSize, k.maxWidth, k.maxLines};
    }
    static const KeyView& view(const KeyView& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      const KeyView x = view(a), y = view(b);
      return x.text == y.text && x.face == y.face && x.weight == y.weight &&
             x.pixelSize == y.pixelSize && x.maxWidth == y.maxWidth && x.maxLines == y.maxLines;
    }
  };
  struct Entry {
    std::shared_ptr<const ShapedText> shaped;
    std::uint64_t lastUse = 0;
  };
  void evict();

  std::unordered_map<Key, Entry, Hash, Equal> cache_;
  std::uint64_t uses_ = 0;
  std::uint64_t shapings_ = 0;
  std::size_t sweepAt_ = 4096;
};

// A label: a widget that shows text in one style.
//   1. Shape the text with the maximum width of the constraints as the line width.
//   2. The size is the shaped text's size clamped to the constraints: a label given a minimum
//      width is that wide, and `alignment` places each line within it.
//   3. The baseline is the first line's.
struct Label {
  std::string text;
  Sp size = 14;
  Color color{0, 0, 0, 255};
  Typeface face = Typeface::Proportional;
  FontWeight weight = FontWeight::Normal;
  TextAlign alignment = TextAlign::Start;
  int maxLines = 1;
  // Required: the caller's shaper (the dashboard's Style carries it). A label without one is a
  // programming error, stopped by an assertion in debug builds; other builds draw nothing.
  Shaper* shaper = nullptr;

  Dimensions operator()(Context& ctx) const;
};

}  // namespace korvane::gui
