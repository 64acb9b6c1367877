#include "gui/text.h"

#include <cassert>
#include <cmath>
#include <functional>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#ifndef _WIN32
// The faces live in the shared resource library (src/theme/CMakeLists.txt), which registers them
// when it is loaded. This reference keeps a program that uses nothing else of it (the gui tests)
// from having it dropped by a linker that links only what is used. Outside any namespace, as
// Q_INIT_RESOURCE must be.
static void registerFonts() { Q_INIT_RESOURCE(korvane_fonts); }
#endif

namespace korvane::gui {

bool loadFonts() {
  static bool ok = [] {
#ifndef _WIN32
    registerFonts();
#endif
    // The resource paths are set by korvane_add_fonts (src/CMakeLists.txt).
    static const char* const files[] = {
        ":/korvane/fonts/Inter-Regular.otf",       ":/korvane/fonts/Inter-Medium.otf",
        ":/korvane/fonts/Inter-SemiBold.otf",      ":/korvane/fonts/Inter-Bold.otf",
        ":/korvane/fonts/JetBrainsMono-Regular.ttf", ":/korvane/fonts/JetBrainsMono-Medium.ttf",
        ":/korvane/fonts/JetBrainsMono-Bold.ttf",   ":/korvane/fonts/KorvaneCJK-Regular.otf",
        ":/korvane/fonts/KorvaneCJK-Bold.otf",
    };
    bool all = true;
    for (const char* name : files) {
      QFile file(QString::fromLatin1(name));
      if (!file.open(QIODevice::ReadOnly) ||
          QFontDatabase::addApplicationFontFromData(file.readAll()) < 0)
        all = false;
    }
    return all;
  }();
  return ok;
}

QFont fontFor(Typeface face, FontWeight weight, int pixelSize) {
  loadFonts();
  QFont font;
  // After the Latin face, the program's own CJK face, which has every Chinese character the
  // program itself writes; then the system's, named so that a document's Chinese takes Simplified
  // forms; the platform's fallback still supplies any glyph none of them has.
  if (face == Typeface::Monospace) {
    font.setFamilies({QStringLiteral("JetBrains Mono"), QString::fromLatin1(cjkFamily),
                      QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Microsoft YaHei")});
    font.setStyleHint(QFont::Monospace);
  } else {
    font.setFamilies({QStringLiteral("Inter"), QString::fromLatin1(cjkFamily),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei")});
    font.setStyleHint(QFont::SansSerif);
  }
  font.setWeight(static_cast<QFont::Weight>(static_cast<int>(weight)));
  font.setPixelSize(std::max(1, pixelSize));
  // Metrics in whole pixels would make widths jump as sizes change; keep them fractional.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

std::size_t Shaper::Hash::operator()(const KeyView& k) const {
  std::size_t h = std::hash<std::string_view>{}(k.text);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(static_cast<std::size_t>(k.face));
  mix(static_cast<std::size_t>(k.weight));
  mix(static_cast<std::size_t>(k.pixelSize));
  mix(static_cast<std::size_t>(k.maxWidth));
  mix(static_cast<std::size_t>(k.maxLines));
  return h;
}

std::size_t Shaper::Hash::operator()(const Key& k) const { return (*this)(Equal::view(k)); }

namespace {

QTextOption wrapping(bool wrap) {
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  return option;
}

// The line's glyphs with their baseline moved to `baseline`: QTextLayout puts it below the tallest
// ascent of the faces the line uses, which for Chinese is the CJK face's.
void takeLine(const QTextLine& line, qreal baseline, ShapedLine& out) {
  out.runs = line.glyphRuns();
  const qreal dy = baseline - (line.y() + line.ascent());
  if (dy != 0) {
    for (QGlyphRun& run : out.runs) {
      QList<QPointF> positions = run.positions();
      for (QPointF& p : positions) p.ry() += dy;
      run.setPositions(positions);
    }
  }
  out.width = static_cast<float>(line.naturalTextWidth());
  out.ink = {};
  for (const QGlyphRun& run : out.runs) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      const QRectF glyph = font.boundingRect(glyphs[i]).translated(positions[i]);
      if (!glyph.isEmpty()) out.ink = out.ink.united(glyph);
    }
  }
}

// The longest start of `rest` that fits in `width` pixels together with "…", plus "…".
QString cutToFit(const QString& rest, const QFont& font, qreal width) {
  const QString mark = QString::fromUtf8(ellipsis.data(), static_cast<qsizetype>(ellipsis.size()));
  const qreal room = width - QFontMetricsF(font).horizontalAdvance(mark);
  if (room <= 0) return mark;
  QTextLayout layout(rest, font);
  layout.setTextOption(wrapping(false));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return mark;
  int cut = line.xToCursor(room, QTextLine::CursorBetweenCharacters);
  // xToCursor picks the nearer boundary, which may overshoot; and never split a grapheme.
  while (cut > 0 && (line.cursorToX(cut) > room || !layout.isValidCursorPosition(cut))) --cut;
  QString kept = rest.left(cut);
  while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
  return kept + mark;
}

}  // namespace

std::shared_ptr<const ShapedText> Shaper::shape(std::string_view text, Typeface face,
                                                FontWeight weight, int pixelSize, int maxWidth,
                                                int maxLines) {
  ++uses_;
  const KeyView view{text, face, weight, pixelSize, maxWidth, maxLines};
  if (auto it = cache_.find(view); it != cache_.end()) {
    it->second.lastUse = uses_;
    return it->second.shaped;
  }
  ++shapings_;

  const QFont font = fontFor(face, weight, pixelSize);
  QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  source.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const qreal width = std::max(0, maxWidth);

  // Every line is as tall as a line of the Latin face (the first of the font's families): a line
  // that takes glyphs from a CJK face would otherwise take that face's taller line spacing too.
  const QFontMetricsF metrics(font);
  const qreal lineAscent = metrics.ascent();
  const qreal lineHeight = metrics.ascent() + metrics.descent();
  const auto baselineOf = [&](std::size_t i) { return static_cast<qreal>(i) * lineHeight + lineAscent; };

  auto shaped = std::make_shared<ShapedText>();
  QTextLayout layout(source, font);
  layout.setTextOption(wrapping(true));
  layout.beginLayout();
  std::vector<QTextLine> lines;
  for (;;) {
    if (maxLines > 0 && static_cast<int>(lines.size()) == maxLines) break;
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, static_cast<qreal>(lines.size()) * lineHeight));
    lines.push_back(line);
  }
  layout.endLayout();

  QStringList shown;
  qreal widest = 0;
  qreal height = 0;
  if (!lines.empty()) {
    const QTextLine& last = lines.back();
    const int end = last.textStart() + last.textLength();
    // More text than lines, or a line that could not be broken narrow enough: cut the last one.
    bool cut = end < source.size();
    for (const QTextLine& l : lines) cut = cut || l.naturalTextWidth() > width + 0.01;
    shaped->truncated = cut;
    shaped->lines.resize(lines.size());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      takeLine(lines[i], baselineOf(i), shaped->lines[i]);
      shown << source.mid(lines[i].textStart(), lines[i].textLength());
    }
    QTextLayout lastLayout;  // owns the cut line's glyphs until they are copied out
    if (cut) {
      // The cut line shows the rest of the text up to its next hard line break.
      QString rest = source.mid(last.textStart());
      if (const auto br = rest.indexOf(QChar::LineSeparator); br >= 0) rest.truncate(br);
      const QString line = cutToFit(rest, font, width);
      lastLayout.setText(line);
      lastLayout.setFont(font);
      lastLayout.setTextOption(wrapping(false));
      lastLayout.beginLayout();
      QTextLine l = lastLayout.createLine();
      l.setPosition(QPointF(0, last.y()));
      lastLayout.endLayout();
      takeLine(l, baselineOf(lines.size() - 1), shaped->lines.back());
      shown << line;
    } else {
      takeLine(last, baselineOf(lines.size() - 1), shaped->lines.back());
      shown << source.mid(last.textStart(), last.textLength());
    }
    for (const ShapedLine& l : shaped->lines) widest = std::max(widest, qreal(l.width));
    height = static_cast<qreal>(lines.size()) * lineHeight;
    shaped->ascent = static_cast<int>(std::lround(lineAscent));
  }
  QString joined = shown.join(QLatin1Char('\n'));
  joined.replace(QChar::LineSeparator, QString());
  // A line ends with the space or separator it broke at; it is not shown.
  const QByteArray utf8 = joined.toUtf8();
  shaped->text.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  while (!shaped->text.empty() && shaped->text.back() == ' ') shaped->text.pop_back();
  shaped->size = {static_cast<int>(std::ceil(widest - 0.01)), static_cast<int>(std::ceil(height - 0.01))};

  if (cache_.size() >= sweepAt_) evict();
  Entry& entry = cache_[Key{std::string(text), face, weight, pixelSize, maxWidth, maxLines}];
  entry.shaped = std::move(shaped);
  entry.lastUse = uses_;
  return entry.shaped;
}

void Shaper::evict() {
  // Drops what has not been asked for in the last sweepAt_ lookups; if that frees little, the
  // next sweep waits until the cache has doubled, so sweeping stays amortised O(1) per lookup.
  const std::uint64_t keepAfter = uses_ > sweepAt_ ? uses_ - sweepAt_ : 0;
  std::erase_if(cache_, [&](const auto& kv) { return kv.second.lastUse <= keepAfter; });
  sweepAt_ = std::max<std::size_t>(4096, cache_.size() * 2);
}

Dimensions Label::operator()(Context& ctx) const {
  assert(shaper != nullptr && "a Label needs the caller's shaper");
  if (shaper == nullptr) return {ctx.constraints.constrain({}), 0};
  auto shaped = shaper->shape(text, face, weight, ctx.sp(size), ctx.constraints.max.x, maxLines);
  const Size box = ctx.constraints.constrain(shaped->size);
  const int ascent = shaped->ascent;
  ctx.ops->text(std::move(shaped), Rect::of(box), alignment, color);
  return {box, box.height - ascent};
}

}  // namespace korvane::gui
