#include "gui/painter.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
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

const QImage* cachedGradient(const QPainter& painter, const Op& op) {
  const QTransform device = painter.deviceTransform();
  const bool wholePixels = device.type() <= QTransform::TxTranslate &&
                           device.dx() == std::round(device.dx()) &&
                           device.dy() == std::round(device.dy());
  if (!wholePixels || op.color.a != 255 || op.color2.a != 255 || op.rect.width() <= 0 ||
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

}  // namespace

void paint(QPainter& painter, const Ops& ops) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  int clipDepth = 0;
  bool drewGradient = false;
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
        const qreal share = op.align == TextAlign::Start ? 0 : op.align == TextAlign::Middle ? 0.5 : 1;
        painter.setPen(qcolor(op.color));
        for (const ShapedLine& line : text.lines) {
          const qreal shift = std::max<qreal>(0, box.width() - line.width) * share;
          for (const QGlyphRun& run : line.runs)
            painter.drawGlyphRun(QPointF(box.min.x + shift, box.min.y), run);
        }
        break;
      }
      default:
        break;
    }
  });
  while (clipDepth-- > 0) painter.restore();
  painter.restore();
  // A frame without the gradient lets its copy go (a window's worth of memory).
  if (!drewGradient) gradientCache = {};
}

}  // namespace korvane::gui
