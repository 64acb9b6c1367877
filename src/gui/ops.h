#pragma once
// The op list: everything a frame draws, recorded during layout and replayed by the painter.
//
// One `Ops` lives for the whole run and is reset at the start of every frame. Its storage is a
// handful of flat vectors that are emptied with clear() and refilled, so once the first frames
// have grown them to the frame's size no further allocation happens here. The costs that remain
// per frame: images and shaped text are held by reference count (one atomic increment each),
// and the painter builds one QPainterPath per path op.
//
// Ops form a tree only through three pairs that nest strictly:
//   pushOffset / pop   — moves everything in between (RAII: OffsetScope)
//   pushClip / pop     — clips everything in between to a rectangle or rounded rectangle
//   record / stop      — holds ops back; the returned Call emits them where it is added
// A recording lets a block measure its content before painting behind it:
//   auto macro = ctx.ops->record();
//   Dimensions d = content(ctx);
//   Call content = macro.stop();
//   ctx.ops->fillRoundedRect(Rect::of(d.size), radius, color);
//   content.add(*ctx.ops);
// Recorded ops stay in the same buffer (no copy); the painter skips them where they were recorded
// and replays them where the Call was added, under the transform and clip in force there.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QImage>

#include "gui/geometry.h"

namespace korvane::gui {

struct ShapedText;
class PointerTarget;

enum class OpKind : std::uint8_t {
  Offset,      // offset: translate what follows until the matching PopOffset
  PopOffset,
  Clip,        // rect, radius: intersect the clip until the matching PopClip
  PopClip,
  Fill,        // rect, radius (0: plain rectangle), color
  Gradient,    // rect filled with a linear gradient: from/color → to/color2
  FillPath,    // path, color
  StrokePath,  // path, width, color
  Image,       // image drawn at offset with scale; rect: where it lands
  Text,        // shaped text in rect with alignment and color
  HitArea,     // rect, target: where pointer input goes next frame
  Macro,       // start of a recording; end: index just past it
  Call,        // replay the recording [begin, end)
};

enum class TextAlign : std::uint8_t { Start, Middle, End };

// Where a Fill, Gradient or Image lies. A backdrop op lies over nothing but the backdrop ops
// before it, and under everything else painted after it that overlaps it: the window's
// background and the surfaces of the cards that sit directly on it. The painter may therefore
// paint every backdrop op of a frame first and keep the result from one frame to the next.
enum class Layer : std::uint8_t { Content, Backdrop };

// Mouse cursors a hit area may ask for.
enum class Cursor : std::uint8_t { Default, Pointer };

// Which pointer input a hit area takes.
enum class HitKind : std::uint8_t {
  Press,       // hover, press, release (clickables, drag handles)
  Scroll,      // wheel only; items above it still take presses
  WindowMove,  // like Press, and dragging it moves the window
  // Like Press: the window bar's buttons. A window may name them to the window system as its
  // caption buttons (Windows shows its snap layouts over the maximise button).
  WindowMinimize,
  WindowMaximize,
  WindowClose,
};

enum class PathVerb : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };

// A path stored in the op list's flat buffers; built with PathBuilder.
struct PathRef {
  std::uint32_t firstVerb = 0, verbCount = 0, firstPoint = 0, pointCount = 0;
};

struct Op {
  OpKind kind{};
  TextAlign align = TextAlign::Start;
  HitKind hit = HitKind::Press;
  Cursor cursor = Cursor::Default;
  Layer layer = Layer::Content;  // Fill, Gradient, Image
  Rect rect;         // Fill, Clip, Gradient, Image (destination), Text (box), HitArea
  Point offset;      // Offset
  int radius = 0;    // Fill, Clip
  Color color;       // Fill, Gradient start, paths, Text
  Color color2;      // Gradient end
  PointF from, to;   // Gradient ends; Image: to = scale (x, y), from = offset
  float width = 0;   // StrokePath
  PathRef path;      // FillPath, StrokePath; also the bounds in rect
  std::uint32_t index = 0;                 // Image, Text: slot in images() / texts()
  std::uint32_t begin = 0, end = 0;        // Macro, Call
  PointerTarget* target = nullptr;         // HitArea
};

class Ops;

// A finished recording. Valid only during the frame it was recorded in; adding a Call from an
// earlier frame does nothing.
class Call {
 public:
  Call() = default;
  void add(Ops& ops) const;
  bool empty() const { return begin_ == end_; }

 private:
  friend class Ops;
  friend class Macro;
  Call(std::uint32_t begin, std::uint32_t end, std::uint64_t frame)
      : begin_(begin), end_(end), frame_(frame) {}
  std::uint32_t begin_ = 0, end_ = 0;
  std::uint64_t frame_ = 0;
};

class Macro {
 public:
  [[nodiscard]] Call stop();

 private:
  friend class Ops;
  Macro(Ops& ops, std::uint32_t at) : ops_(&ops), at_(at) {}
  Ops* ops_;
  std::uint32_t at_;
};

// Pops an offset or clip when it goes out of scope (or on pop(), once).
class [[nodiscard]] OpScope {
 public:
  OpScope(OpScope&& o) noexcept : ops_(o.ops_), kind_(o.kind_) { o.ops_ = nullptr; }
  OpScope(const OpScope&) = delete;
  OpScope& operator=(const OpScope&) = delete;
  OpScope& operator=(OpScope&&) = delete;
  ~OpScope() { pop(); }
  void pop();

 private:
  friend class Ops;
  OpScope(Ops& ops, OpKind kind) : ops_(&ops), kind_(kind) {}
  Ops* ops_;
  OpKind kind_;
};

class PathBuilder;

class Ops {
 public:
  // Empties the list for a new frame, keeping its storage. Calls of the previous frame go stale.
  void reset();

  OpScope pushOffset(Point by);
  OpScope pushClip(Rect rect, int radius = 0);

  void fillRect(Rect rect, Color color, Layer layer = Layer::Content) {
    fillRoundedRect(rect, 0, color, layer);
  }
  void fillRoundedRect(Rect rect, int radius, Color color, Layer layer = Layer::Content);
  void linearGradient(Rect rect, PointF from, Color fromColor, PointF to, Color toColor,
                      Layer layer = Layer::Content);
  PathBuilder beginPath();
  void fillPath(PathRef path, Color color);
  void strokePath(PathRef path, float width, Color color);
  // Draws `image` with its top-left corner at `offset`, scaled by `scale` (device pixels per
  // image pixel), under the current clip.
  void image(const QImage& image, PointF offset, PointF scale, Layer layer = Layer::Content);
  void text(std::shared_ptr<const ShapedText> shaped, Rect box, TextAlign align, Color color);
  void hitArea(Rect rect, PointerTarget* target, HitKind kind = HitKind::Press,
               Cursor cursor = Cursor::Default);

  [[nodiscard]] Macro record();

  std::span<const Op> ops() const { return ops_; }
  const QImage& imageAt(std::uint32_t i) const { return images_[i]; }
  const ShapedText& textAt(std::uint32_t i) const { return *texts_[i]; }
  std::span<const PathVerb> verbs(PathRef p) const {
    return std::span<const PathVerb>(verbs_).subspan(p.firstVerb, p.verbCount);
  }
  std::span<const PointF> points(PathRef p) const {
    return std::span<const PointF>(points_).subspan(p.firstPoint, p.pointCount);
  }
  std::uint64_t frame() const { return frame_; }

  // Walks the ops in paint order: recordings are skipped where recorded and visited where
  // added, offsets are folded into absolute coordinates. `visit(const Op&, Point origin)` is
  // called for every op other than Offset, PopOffset, Macro and Call; origin is the absolute
  // offset in force, to be added to the op's own coordinates.
  template <class Visit>
  void walk(Visit&& visit) const {
    walkRange(0, static_cast<std::uint32_t>(ops_.size()), Point{}, visit);
  }

 private:
  friend class Call;
  friend class Macro;
  friend class OpScope;
  friend class PathBuilder;

  template <class Visit>
  void walkRange(std::uint32_t begin, std::uint32_t end, Point origin, Visit& visit) const {
    // Offsets nest, so one stack of origins serves every level of Call; it is kept between
    // walks so walking allocates nothing once warm.
    std::vector<Point>& stack = walkStack_;
    const std::size_t base = stack.size();
    for (std::uint32_t i = begin; i < end; ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case OpKind::Offset:
          stack.push_back(origin);
          origin = origin + op.offset;
          break;
        case OpKind::PopOffset:
          if (stack.size() > base) {
            origin = stack.back();
            stack.pop_back();
          }
          break;
        case OpKind::Macro:
          i = op.end - 1;
          break;
        case OpKind::Call:
          walkRange(op.begin, op.end, origin, visit);
          break;
        default:
          visit(op, origin);
      }
    }
    stack.resize(base);
  }

  std::vector<Op> ops_;
  std::vector<PathVerb> verbs_;
  std::vector<PointF> points_;
  std::vector<QImage> images_;
  std::vector<std::shared_ptr<const ShapedText>> texts_;
  std::uint64_t frame_ = 1;
  mutable std::vector<Point> walkStack_;
};

// Appends a path to an op list's buffers; end() returns the path to fill or stroke.
class PathBuilder {
 public:
  PathBuilder& moveTo(PointF p);
  PathBuilder& lineTo(PointF p);
  PathBuilder& quadTo(PointF control, PointF p);
  PathBuilder& cubicTo(PointF control1, PointF control2, PointF p);
  PathBuilder& close();
  PathRef end() const;

 private:
  friend class Ops;
  explicit PathBuilder(Ops& ops);
  Ops* ops_;
  std::uint32_t firstVerb_, firstPoint_;
};

// One line per op, for test failures and debugging: kind, rectangle, colour and the rest.
std::string describe(const Op& op, const Ops& ops, Point origin = {});
std::string describe(const Ops& ops);

}  // namespace korvane::gui
