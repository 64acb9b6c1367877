#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

#include "scenes.h"

namespace korvane::artgen {

// A porthole looking out on a rising equity line: the observation cabin of the dashboard's
// title. Drawn as vectors at every size, with strokes that never go below about 1.5 pixels so the
// 16 and 24 pixel icons stay legible; the small sizes drop the star.
QImage icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  const double margin = s * 0.04;
  const QRectF tile(margin, margin, s - 2 * margin, s - 2 * margin);

  QLinearGradient fill(tile.topLeft(), tile.bottomRight());
  fill.setColorAt(0, QColor("#536dfe"));
  fill.setColorAt(1, QColor("#3fc6f0"));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(tile, s * 0.22, s * 0.22);
  QRadialGradient sheen(QPointF(s * 0.3, s * 0.22), s * 0.7);
  sheen.setColorAt(0, QColor(255, 255, 255, 70));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setBrush(sheen);
  painter.drawRoundedRect(tile, s * 0.22, s * 0.22);

  const double stroke = std::max(1.5, s * 0.075);
  const QPointF centre(s * 0.5, s * 0.5);
  const double radius = s * 0.30;
  painter.setBrush(QColor(255, 255, 255, 46));
  painter.setPen(QPen(Qt::white, stroke));
  painter.drawEllipse(centre, radius, radius);

  // The rising line inside the porthole.
  QPainterPath line;
  line.moveTo(centre + QPointF(-radius * 0.62, radius * 0.30));
  line.lineTo(centre + QPointF(-radius * 0.18, -radius * 0.05));
  line.lineTo(centre + QPointF(radius * 0.10, radius * 0.18));
  line.lineTo(centre + QPointF(radius * 0.58, -radius * 0.38));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, std::max(1.5, s * 0.06), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.drawPath(line);

  if (size >= 32) {
    // A small four-pointed star at the upper right of the ring.
    const QPointF star = centre + QPointF(radius * 0.98, -radius * 0.98);
    const double a = s * 0.085, b = s * 0.022;
    QPainterPath sparkle;
    sparkle.moveTo(star + QPointF(0, -a));
    sparkle.quadTo(star + QPointF(b, -b), star + QPointF(a, 0));
    sparkle.quadTo(star + QPointF(b, b), star + QPointF(0, a));
    sparkle.quadTo(star + QPointF(-b, b), star + QPointF(-a, 0));
    sparkle.quadTo(star + QPointF(-b, -b), star + QPointF(0, -a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#fff6c8"));
    painter.drawPath(sparkle);
  }
  painter.end();
  return image;
}

}  // namespace korvane::artgen
