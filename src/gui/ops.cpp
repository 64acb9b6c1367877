/*
 * Records a frame's drawing and input areas as a flat list of ops, and can print that list as
 * text. Bulky data lives in side arrays for path verbs, path points, images and texts, and an op
 * refers to it by index, so those indices hold only until the next reset. Scopes append a push op
 * and later its matching pop; macros mark a range of the list, and a call op refers back to that
 * range. Op coordinates are relative to the offsets in force, which the walk turns into the origin
 * handed to the printing code.
 */
#include "gui/ops.h"

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "common/format.h"
#include "gui/text.h"

namespace korvane::gui {

namespace {
Op opOf(OpKind kind) {
  Op op;
  op.kind = kind;
  return op;
}
}  // namespace

void Ops::reset() {
  // clear() keeps capacity: the frame's buffers are reused, not reallocated. Images and shaped
  // texts drop their references here.
  ops_.clear();
  verbs_.clear();
  points_.clear();
  images_.clear();
  texts_.clear();
  // Calls remember the frame they were recorded in, so this step makes those from before the reset
  // stale: their index ranges would now point at unrelated ops.
  ++frame_;
}

OpScope Ops::pushOffset(Point by) {
  Op op = opOf(OpKind::Offset);
  op.offset = by;
  ops_.push_back(op);
  // The scope carries the kind of pop op that undoes this push, so one scope type serves both
  // offsets and clips.
  return OpScope(*this, OpKind::PopOffset);
}

OpScope Ops::pushClip(Rect rect, int radius) {
  Op op = opOf(OpKind::Clip);
  op.rect = rect;
  op.radius = radius;
  ops_.push_back(op);
  return OpScope(*this, OpKind::PopClip);
}

// Appends the closing op once; the cleared pointer turns a second pop into a no-op, which keeps
// pushes and pops balanced.
void OpScope::pop() {
  if (ops_ == nullptr) return;
  ops_->ops_.push_back(opOf(kind_));
  ops_ = nullptr;
}

void Ops::fillRoundedRect(Rect rect, int radius, Color color, Layer layer) {
  Op op = opOf(OpKind::Fill);
  op.layer = layer;
  op.rect = rect;
  op.radius = radius;
  op.color = color;
  ops_.push_back(op);
}

void Ops::linearGradient(Rect rect, PointF from, Color fromColor, PointF to, Color toColor,
                         Layer layer) {
  Op op = opOf(OpKind::Gradient);
  op.layer = layer;
  op.rect = rect;
  op.from = from;
  op.to = to;
  op.color = fromColor;
  op.color2 = toColor;
  ops_.push_back(op);
}

PathBuilder Ops::beginPath() { return PathBuilder(*this); }

namespace {
// Bounding box of the points, rounded outwards to whole pixels: (1.2, 3) and (4.5, 6.1) give
// (1,3)-(5,7). Curve control points count too. A quadratic or cubic curve stays inside the hull of
// its points, so the box contains it but may be larger than the curve. No points give a default
// rectangle.
Rect pathBounds(std::span<const PointF> points) {
  if (points.empty()) return {};
  float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (PointF p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0))},
          {static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))}};
}
}  // namespace

// The path is a set of index ranges into this object's arrays, so it must have been built here
// since the last reset.
void Ops::fillPath(PathRef path, Color color) {
  Op op = opOf(OpKind::FillPath);
  op.path = path;
  op.rect = pathBounds(points(path));
  op.color = color;
  ops_.push_back(op);
}

void Ops::strokePath(PathRef path, float width, Color color) {
  Op op = opOf(OpKind::StrokePath);
  op.path = path;
  op.rect = pathBounds(points(path));
  op.width = width;
  op.color = color;
  ops_.push_back(op);
}

void Ops::image(const QImage& image, PointF offset, PointF scale, Layer layer) {
  Op op = opOf(OpKind::Image);
  op.layer = layer;
  op.index = static_cast<std::uint32_t>(images_.size());
  images_.push_back(image);  // QImage is shared by reference count: no pixel copy
  // For images, `from` holds the offset and `to` the scale factors. A 100 px wide image at x 10.5
  // with scale 0.5 ends at 60.5, so its rectangle runs from 10 to 61.
  op.from = offset;
  op.to = scale;
  const float right = offset.x + scale.x * static_cast<float>(image.width());
  const float bottom = offset.y + scale.y * static_cast<float>(image.height());
  op.rect = {{static_cast<int>(std::floor(offset.x)), static_cast<int>(std::floor(offset.y))},
             {static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom))}};
  ops_.push_back(op);
}

void Ops::text(std::shared_ptr<const ShapedText> shaped, Rect box, TextAlign align, Color color) {
  Op op = opOf(OpKind::Text);
  op.index = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back(std::move(shaped));
  op.rect = box;
  op.align = align;
  op.color = color;
  ops_.push_back(op);
}

// Only the pointer is stored, so the target must stay alive for as long as these ops are used.
void Ops::hitArea(Rect rect, PointerTarget* target, HitKind kind, Cursor cursor) {
  Op op = opOf(OpKind::HitArea);
  op.rect = rect;
  op.target = target;
  op.hit = kind;
  op.cursor = cursor;
  ops_.push_back(op);
}

// Opens a macro whose body is whatever is appended until stop(). The range starts out empty and
// just past the macro op itself; with the macro at index 5, both ends are 6.
Macro Ops::record() {
  const auto at = static_cast<std::uint32_t>(ops_.size());
  Op op = opOf(OpKind::Macro);
  op.begin = at + 1;
  op.end = at + 1;
  ops_.push_back(op);
  return Macro(*this, at);
}

Call Macro::stop() {
  // Looked up by index because appending the body may have reallocated the list. With the macro at
  // 5 and two ops recorded after it, the range becomes [6, 8).
  Op& op = ops_->ops_[at_];
  op.end = static_cast<std::uint32_t>(ops_->ops_.size());
  return Call(op.begin, op.end, ops_->frame_);
}

// Appends a reference to the recorded range, not a copy of its ops, so one call can be added
// several times. A stale or empty call adds nothing.
void Call::add(Ops& ops) const {
  if (frame_ != ops.frame_ || begin_ == end_) return;
  Op op = opOf(OpKind::Call);
  op.begin = begin_;
  op.end = end_;
  ops.ops_.push_back(op);
}

// Notes where the shared verb and point arrays stand now; end() measures the path from these
// marks. Build one path at a time, because points of another path added in between would fall into
// this one's range.
PathBuilder::PathBuilder(Ops& ops)
    : ops_(&ops),
      firstVerb_(static_cast<std::uint32_t>(ops.verbs_.size())),
      firstPoint_(static_cast<std::uint32_t>(ops.points_.size())) {}

PathBuilder& PathBuilder::moveTo(PointF p) {
  ops_->verbs_.push_back(PathVerb::MoveTo);
  ops_->points_.push_back(p);
  return *this;
}

PathBuilder& PathBuilder::lineTo(PointF p) {
  ops_->verbs_.push_back(PathVerb::LineTo);
  ops_->points_.push_back(p);
  return *this;
}

// Each verb takes a fixed number of points, pushed in drawing order with the end point last: one
// for a move or line, two here, three for a cubic, none for a close. A reader needs that order to
// match points to verbs.
PathBuilder& PathBuilder::quadTo(PointF control, PointF p) {
  ops_->verbs_.push_back(PathVerb::QuadTo);
  ops_->points_.push_back(control);
  ops_->points_.push_back(p);
  return *this;
}

PathBuilder& PathBuilder::cubicTo(PointF control1, PointF control2, PointF p) {
  ops_->verbs_.push_back(PathVerb::CubicTo);
  ops_->points_.push_back(control1);
  ops_->points_.push_back(control2);
  ops_->points_.push_back(p);
  return *this;
}

PathBuilder& PathBuilder::close() {
  ops_->verbs_.push_back(PathVerb::Close);
  return *this;
}

// Move, line, quad and close yield four verbs and four points.
PathRef PathBuilder::end() const {
  return {firstVerb_, static_cast<std::uint32_t>(ops_->verbs_.size()) - firstVerb_, firstPoint_,
          static_cast<std::uint32_t>(ops_->points_.size()) - firstPoint_};
}

namespace {
std::string hex(Color c) { return cformat("#%02X%02X%02X%02X", c.r, c.g, c.b, c.a); }
std::string rect(Rect r) { return cformat("(%d,%d)-(%d,%d)", r.min.x, r.min.y, r.max.x, r.max.y); }
const char* kindName(OpKind k) {
  switch (k) {
    case OpKind::Offset: return "Offset";
    case OpKind::PopOffset: return "PopOffset";
    case OpKind::Clip: return "Clip";
    case OpKind::PopClip: return "PopClip";
    case OpKind::Fill: return "Fill";
    case OpKind::Gradient: return "Gradient";
    case OpKind::FillPath: return "FillPath";
    case OpKind::StrokePath: return "StrokePath";
    case OpKind::Image: return "Image";
    case OpKind::Text: return "Text";
    case OpKind::HitArea: return "HitArea";
    case OpKind::Macro: return "Macro";
    case OpKind::Call: return "Call";
  }
  return "?";
}
}  // namespace

// Formats one op as a single line, with its rectangle moved by `origin` to absolute coordinates.
// Kinds that fall to the default case, such as the pops, print their name alone.
std::string describe(const Op& op, const Ops& ops, Point origin) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chains of string operator+.
  std::string s = kindName(op.kind);
  // The parts may view temporary strings, which live only until the end of the calling statement,
  // so they are appended at once and never kept.
  auto put = [&s](std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) s.append(part);
  };
  const Rect r = op.rect.translated(origin);
  switch (op.kind) {
    case OpKind::Clip:
      put({" ", rect(r), " r=", std::to_string(op.radius)});
      break;
    case OpKind::Fill:
      put({" ", rect(r), " r=", std::to_string(op.radius), " ", hex(op.color)});
      break;
    case OpKind::Gradient:
      // The gradient's end points are relative like the rectangle, so they get the same shift.
      put({" ", rect(r),
           cformat(" (%g,%g) %s → (%g,%g) ", static_cast<double>(op.from.x + origin.x),
                   static_cast<double>(op.from.y + origin.y), hex(op.color).c_str(),
                   static_cast<double>(op.to.x + origin.x), static_cast<double>(op.to.y + origin.y)),
           hex(op.color2)});
      break;
    case OpKind::FillPath:
    case OpKind::StrokePath:
      put({" ", rect(r), " points=", std::to_string(op.path.pointCount), " ", hex(op.color)});
      if (op.kind == OpKind::StrokePath) put({" w=", std::to_string(op.width)});
      break;
    case OpKind::Image:
      // `to` is a scale here, so the origin is not added to it.
      put({" ", rect(r),
           cformat(" %dx%d scale=(%g,%g)", ops.imageAt(op.index).width(), ops.imageAt(op.index).height(),
                   static_cast<double>(op.to.x), static_cast<double>(op.to.y))});
      break;
    case OpKind::Text:
      put({" ", rect(r), " ", hex(op.color), " \"", ops.textAt(op.index).text, "\"",
           op.align == TextAlign::Start    ? " start"
           : op.align == TextAlign::Middle ? " middle"
                                           : " end"});
      break;
    case OpKind::HitArea:
      put({" ", rect(r)});
      break;
    case OpKind::Offset:
      put({" (", std::to_string(op.offset.x), ",", std::to_string(op.offset.y), ")"});
      break;
    case OpKind::Macro:
    case OpKind::Call:
      put({" [", std::to_string(op.begin), ",", std::to_string(op.end), ")"});
      break;
    default:
      break;
  }
  return s;
}

std::string describe(const Ops& ops) {
  std::string out;
  ops.walk([&](const Op& op, Point origin) { out += describe(op, ops, origin) + "\n"; });
  return out;
}

}  // namespace korvane::gui
