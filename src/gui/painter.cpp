#include "gui/painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include "gui/ops.h"
#include "gui/text.h"

namespace korvane::gui {

namespace {

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }

QRectF qrect(Rect r, Point origin) {
  const Rect t = r.translated(origin);
  return QRectF(t.min.x, t.min.y, t.width(), t.height());
}

QRect qrect(Rect r) { return QRect(r.min.x, r.min.y, r.width(), r.height()); }

qreal cornerRadius(int radius, Rect r) {
  // A radius beyond half the shorter side would make Qt draw an odd shape; a pill is the limit.
  return std::min<qreal>(radius, std::min(r.width(), r.height()) / 2.0);
}

QPainterPath buildPath(const Ops& ops, const Op& op, Point origin) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const auto points = ops.points(op.path);
  std::size_t p = 0;
  auto next = [&]() {
    const PointF q = points[p++];
    return QPointF(q.x + origin.x, q.y + origin.y);
  };
  for (PathVerb verb : ops.verbs(op.path)) {
    switch (verb) {
      case PathVerb::MoveTo: path.moveTo(next()); break;
      case PathVerb::LineTo: path.lineTo(next()); break;
      case PathVerb::QuadTo: {
        const QPointF c = next();
        path.quadTo(c, next());
        break;
      }
      case PathVerb::CubicTo: {
        const QPointF c1 = next();
        const QPointF c2 = next();
        path.cubicTo(c1, c2, next());
        break;
      }
      case PathVerb::Close: path.closeSubpath(); break;
    }
  }
  return path;
}

// An opaque gradient over a whole window costs about twice a plain copy of the window, most of a
// frame at 2x. So it is drawn once into an image for its size, ends and colours, and frames copy
// that image: the same pixels, since both colours are opaque and the copy lands one image pixel
// per device pixel. One entry per painting thread (in practice the GUI thread).
struct GradientCache {
  Rect rect;
  PointF from, to;
  Color start, end;
  QImage image;
};
thread_local GradientCache gradientCache;

// Whether one unit of the painter is one device pixel, with whole-pixel shifts at most.
bool wholePixels(const QPainter& painter) {
  const QTransform device = painter.deviceTransform();
  return device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
         device.dy() == std::round(device.dy());
}

const QImage* cachedGradient(const QPainter& painter, const Op& op) {
  if (!wholePixels(painter) || op.color.a != 255 || op.color2.a != 255 || op.rect.width() <= 0 ||
      op.rect.height() <= 0) {
    return nullptr;
  }
  GradientCache& cache = gradientCache;
  if (cache.image.isNull() || cache.rect != op.rect || cache.from != op.from || cache.to != op.to ||
      cache.start != op.color || cache.end != op.color2) {
    QImage image(op.rect.width(), op.rect.height(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(QPointF(op.from.x - op.rect.min.x, op.from.y - op.rect.min.y),
                      QPointF(op.to.x - op.rect.min.x, op.to.y - op.rect.min.y));
    g.setColorAt(0, qcolor(op.color));
    g.setColorAt(1, qcolor(op.color2));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, op.rect.width(), op.rect.height()), g);
    p.end();
    cache = {op.rect, op.from, op.to, op.color, op.color2, std::move(image)};
  }
  return &cache.image;
}

// How far right a line of a Text op is drawn in its box, by the op's alignment.
qreal lineShift(const Op& op, Rect box, const ShapedLine& line) {
  const qreal share = op.align == TextAlign::Start ? 0 : op.align == TextAlign::Middle ? 0.5 : 1;
  return std::max<qreal>(0, box.width() - line.width) * share;
}

// Draws one op that is not a Clip or PopClip, at `origin`. Sets `drewGradient` when a gradient
// was drawn from its cached image.
void drawOp(QPainter& painter, const Ops& ops, const Op& op, Point origin, bool& drewGradient) {
  switch (op.kind) {
    case OpKind::Fill:
      if (op.radius <= 0) {
        painter.fillRect(qrect(op.rect, origin), qcolor(op.color));
      } else {
        const qreal radius = cornerRadius(op.radius, op.rect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qcolor(op.color));
        painter.drawRoundedRect(qrect(op.rect, origin), radius, radius);
      }
      break;
    case OpKind::Gradient: {
      if (const QImage* image = cachedGradient(painter, op)) {
        painter.drawImage(QPointF(op.rect.min.x + origin.x, op.rect.min.y + origin.y), *image);
        drewGradient = true;
        break;
      }
      QLinearGradient g(QPointF(op.from.x + origin.x, op.from.y + origin.y),
                        QPointF(op.to.x + origin.x, op.to.y + origin.y));
      g.setColorAt(0, qcolor(op.color));
      g.setColorAt(1, qcolor(op.color2));
      painter.fillRect(qrect(op.rect, origin), g);
      break;
    }
    case OpKind::FillPath:
      painter.fillPath(buildPath(ops, op, origin), qcolor(op.color));
      break;
    case OpKind::StrokePath: {
      QPen pen(qcolor(op.color), op.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter.strokePath(buildPath(ops, op, origin), pen);
      break;
    }
    case OpKind::Image: {
      painter.save();
      painter.translate(op.from.x + origin.x, op.from.y + origin.y);
      painter.scale(op.to.x, op.to.y);
      painter.drawImage(QPointF(0, 0), ops.imageAt(op.index));
      painter.restore();
      break;
    }
    case OpKind::Text: {
      const ShapedText& text = ops.textAt(op.index);
      const Rect box = op.rect.translated(origin);
      painter.setPen(qcolor(op.color));
      for (const ShapedLine& line : text.lines) {
        const qreal shift = lineShift(op, box, line);
        for (const QGlyphRun& run : line.runs)
          painter.drawGlyphRun(QPointF(box.min.x + shift, box.min.y), run);
      }
      break;
    }
    default:
      break;
  }
}

void setHints(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
}

// Replays the ops; with `skipBackdrop`, leaves out the backdrop ops (already on the target).
void replay(QPainter& painter, const Ops& ops, bool skipBackdrop, bool& drewGradient) {
  painter.save();
  setHints(painter);
  int clipDepth = 0;
  ops.walk([&](const Op& op, Point origin) {
    switch (op.kind) {
      case OpKind::Clip: {
        painter.save();
        ++clipDepth;
        const QRectF r = qrect(op.rect, origin);
        if (op.radius > 0) {
          QPainterPath path;
          const qreal radius = cornerRadius(op.radius, op.rect);
          path.addRoundedRect(r, radius, radius);
          painter.setClipPath(path, Qt::IntersectClip);
        } else {
          painter.setClipRect(r, Qt::IntersectClip);
        }
        break;
      }
      case OpKind::PopClip:
        if (clipDepth > 0) {
          painter.restore();
          --clipDepth;
        }
        break;
      default:
        if (!(skipBackdrop && op.layer == Layer::Backdrop)) drawOp(painter, ops, op, origin, drewGradient);
    }
  });
  while (clipDepth-- > 0) painter.restore();
  painter.restore();
}

// The backdrop ops of a frame, each as the painter would draw it: the op moved to its absolute
// origin and the rectangle clip in force over it. Two frames with equal lists (and an equal
// canvas) have the same backdrop, pixel for pixel.
struct BackdropPiece {
  Op op;
  Point origin;
  Rect clip;
  qint64 image = 0;  // Image: the picture's cache key

  bool operator==(const BackdropPiece& o) const {
    const Op& a = op;
    const Op& b = o.op;
    return origin == o.origin && clip == o.clip && image == o.image && a.kind == b.kind &&
           a.rect == b.rect && a.radius == b.radius && a.color == b.color &&
           a.color2 == b.color2 && a.from == b.from && a.to == b.to;
  }
};

struct Backdrop {
  Canvas canvas;
  std::vector<BackdropPiece> pieces;
  bool operator==(const Backdrop& o) const {
    return canvas.size == o.canvas.size && canvas.clear == o.canvas.clear && pieces == o.pieces;
  }
};

// The clip in force while walking a frame's ops, and how many of the clips pushed are rounded.
struct ClipState {
  Rect clip;
  int rounded = 0;
};

std::vector<ClipState>& clipStack() {
  thread_local std::vector<ClipState> stack;
  return stack;
}

// Walks the frame's ops, calling `visit(op, origin, state)` for every op that is not a Clip or
// PopClip with the clip in force over it (starting from the whole canvas).
template <class Visit>
void walkClipped(const Ops& ops, Size canvas, Visit visit) {
  std::vector<ClipState>& saved = clipStack();
  saved.clear();
  ClipState now{Rect::of(canvas)};
  ops.walk([&](const Op& op, Point origin) {
    switch (op.kind) {
      case OpKind::Clip:
        saved.push_back(now);
        now.clip = now.clip.intersected(op.rect.translated(origin));
        if (op.radius > 0) ++now.rounded;
        break;
      case OpKind::PopClip:
        if (!saved.empty()) {
          now = saved.back();
          saved.pop_back();
        }
        break;
      default:
        visit(op, origin, now);
    }
  });
}

// Collects the frame's backdrop into `out`. False when it cannot be kept apart from the rest: a
// backdrop op under a rounded clip (only rectangle clips are replayed), or none at all.
bool collectBackdrop(const Ops& ops, const Canvas& canvas, Backdrop& out) {
  out.canvas = canvas;
  out.pieces.clear();
  bool keepable = true;
  walkClipped(ops, canvas.size, [&](const Op& op, Point origin, const ClipState& now) {
    if (!keepable || op.layer != Layer::Backdrop) return;
    if (now.rounded > 0) {
      keepable = false;
      return;
    }
    out.pieces.push_back({op, origin, now.clip,
                          op.kind == OpKind::Image ? ops.imageAt(op.index).cacheKey() : 0});
  });
  return keepable && !out.pieces.empty();
}

// The device pixels a content op may change, before clipping: its rectangle, path bounds or
// glyph outlines, one pixel wider all round for antialiasing. Empty for ops that draw nothing.
QRect inkBounds(const Ops& ops, const Op& op, Point origin) {
  QRectF r;
  switch (op.kind) {
    case OpKind::Fill:
    case OpKind::Gradient:
    case OpKind::FillPath:
      r = qrect(op.rect, origin);
      break;
    case OpKind::StrokePath: {
      const qreal half = op.width / 2;
      r = qrect(op.rect, origin).adjusted(-half, -half, half, half);
      break;
    }
    case OpKind::Image: {
      const QImage& image = ops.imageAt(op.index);
      r = QRectF(op.from.x + origin.x, op.from.y + origin.y, image.width() * op.to.x,
                 image.height() * op.to.y)
              .normalized();
      break;
    }
    case OpKind::Text: {
      // As drawOp places the lines.
      const ShapedText& text = ops.textAt(op.index);
      const Rect box = op.rect.translated(origin);
      for (const ShapedLine& line : text.lines) {
        if (!line.ink.isEmpty()) r = r.united(line.ink.translated(box.min.x + lineShift(op, box, line), box.min.y));
      }
      break;
    }
    default:
      return {};
  }
  if (r.isEmpty()) return {};
  return QRect(QPoint(static_cast<int>(std::floor(r.left())) - 1, static_cast<int>(std::floor(r.top())) - 1),
               QPoint(static_cast<int>(std::ceil(r.right())), static_cast<int>(std::ceil(r.bottom()))));
}

// Where the frame's content (every op but the backdrop's) may paint, within the clips over it
// (a rounded clip counts as its rectangle) and the canvas.
void collectContent(const Ops& ops, const Canvas& canvas, std::vector<QRect>& out) {
  out.clear();
  walkClipped(ops, canvas.size, [&](const Op& op, Point origin, const ClipState& now) {
    if (op.layer == Layer::Backdrop) return;
    const QRect r = inkBounds(ops, op, origin).intersected(qrect(now.clip));
    if (!r.isEmpty()) out.push_back(r);
  });
}

// The union of `a` and `b` as non-overlapping rectangles, united pairwise so that the cost grows
// as n log n rather than n squared.
QRegion unionOf(const std::vector<QRect>& a, const std::vector<QRect>& b) {
  std::vector<QRegion> parts;
  parts.reserve(a.size() + b.size());
  for (const QRect& r : a) parts.emplace_back(r);
  for (const QRect& r : b) parts.emplace_back(r);
  if (parts.empty()) return {};
  for (std::size_t step = 1; step < parts.size(); step *= 2) {
    for (std::size_t i = 0; i + step < parts.size(); i += 2 * step) parts[i] = parts[i].united(parts[i + step]);
  }
  return parts.front();
}

// The backdrop of the last frames: a window of pixels, so one per painting thread (in practice
// the GUI thread). `kept` is what `image` holds; `last` the previous frame's backdrop, so that
// a backdrop is only kept once two frames in a row had it (while a window is resized or its body
// scrolled, every frame has a new one, and keeping each would cost a frame's worth of copying).
struct BackdropCache {
  Backdrop kept, last, current;
  bool lastValid = false;
  QImage image;
  // On a target that keeps its pixels: the pixels the last frame was painted on (0: none, or its
  // backdrop could not be kept apart), and where its content lies.
  std::uint64_t lastRetained = 0;
  std::vector<QRect> lastContent, content;
};
thread_local BackdropCache backdropCache;

void makeBackdrop(BackdropCache& cache, const Ops& ops) {
  const Canvas& canvas = cache.current.canvas;
  const Rect whole = Rect::of(canvas.size);
  QImage image(canvas.size.width, canvas.size.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(qcolor(canvas.clear));
  bool drewGradient = false;  // the gradient's copy is let go by the frame that keeps this
  {
    QPainter painter(&image);
    setHints(painter);
    for (const BackdropPiece& piece : cache.current.pieces) {
      painter.save();
      if (piece.clip != whole) {
        painter.setClipRect(qrect(piece.clip));
      }
      drawOp(painter, ops, piece.op, piece.origin, drewGradient);
      painter.restore();
    }
  }
  cache.image = std::move(image);
  cache.kept = cache.current;
}

}  // namespace

void paint(QPainter& painter, const Ops& ops) {
  bool drewGradient = false;
  replay(painter, ops, false, drewGradient);
  // A frame without the gradient lets its copy go (a window's worth of memory).
  if (!drewGradient) gradientCache = {};
}

bool paint(QPainter& painter, const Ops& ops, const Canvas& canvas) {
  BackdropCache& cache = backdropCache;
  const bool collected = wholePixels(painter) && collectBackdrop(ops, canvas, cache.current);
  bool kept = collected && !cache.image.isNull() && cache.kept == cache.current;
  if (collected && !kept && cache.lastValid && cache.last == cache.current) {
    makeBackdrop(cache, ops);
    kept = true;
  }
  // The target still shows the last frame, painted over this same backdrop: outside where that
  // frame's content or this one's lies, it shows the backdrop already.
  const bool onLast = kept && canvas.retained != 0 && cache.lastRetained == canvas.retained &&
                      cache.lastValid && cache.last == cache.current;
  if (collected && canvas.retained != 0) collectContent(ops, canvas, cache.content);
  bool drewGradient = false;
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (onLast) {
    for (const QRect& r : unionOf(cache.lastContent, cache.content)) painter.drawImage(r, cache.image, r);
  } else if (kept) {
    // The gradient is in the backdrop: its own copy, another window of pixels, goes (a new
    // backdrop draws it again, once).
    painter.drawImage(QPointF(0, 0), cache.image);
  } else {
    painter.fillRect(QRectF(0, 0, canvas.size.width, canvas.size.height), qcolor(canvas.clear));
  }
  painter.restore();
  replay(painter, ops, kept, drewGradient);
  std::swap(cache.last, cache.current);
  cache.lastValid = collected;
  cache.lastRetained = collected ? canvas.retained : 0;
  std::swap(cache.lastContent, cache.content);
  // A frame whose backdrop cannot be kept (none at all, or one under a rounded clip) lets the
  // kept one go.
  if (!collected) {
    cache.image = QImage();
    cache.kept = {};
  }
  if (!drewGradient) gradientCache = {};
  return kept;
}

}  // namespace korvane::gui
