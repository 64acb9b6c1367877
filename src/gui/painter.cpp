#include "gui/painter.h"

#include <algorithm>

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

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

}  // namespace

void paint(QPainter& painter, const Ops& ops) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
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
}

}  // namespace korvane::gui
