#include "scenes.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "art.h"

namespace korvane::artgen {
namespace {

constexpr double pi = std::numbers::pi;

QImage canvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

void fillVertical(QPainter& painter, const QRectF& area,
                  std::initializer_list<std::pair<double, QColor>> stops) {
  QLinearGradient gradient(area.topLeft(), area.bottomLeft());
  for (const auto& [at, colour] : stops) gradient.setColorAt(at, colour);
  painter.fillRect(area, gradient);
}

void glowDisc(QPainter& painter, QPointF centre, double radius,
              std::initializer_list<std::pair<double, QColor>> stops) {
  QRadialGradient gradient(centre, radius);
  for (const auto& [at, colour] : stops) gradient.setColorAt(at, colour);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(centre, radius, radius);
}

// A ridge line across the whole width: base height plus a few sines, closed down to the bottom.
QPainterPath ridge(double width, double height, double base, Random& random,
                   std::initializer_list<std::pair<double, double>> waves) {
  std::vector<std::pair<double, double>> parts;
  for (const auto& [wavelength, amplitude] : waves) parts.push_back({wavelength, amplitude});
  std::vector<double> phases;
  for (std::size_t i = 0; i < parts.size(); ++i) phases.push_back(random.uniform(0, 2 * pi));
  QPainterPath path;
  path.moveTo(0, height);
  for (int step = 0; step <= 256; ++step) {
    const double x = width * step / 256.0;
    double y = base;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      y += parts[i].second * std::sin(2 * pi * x / parts[i].first + phases[i]);
    }
    path.lineTo(x, y);
  }
  path.lineTo(width, height);
  path.closeSubpath();
  return path;
}

double ridgeHeightAt(const QPainterPath& path, double x) {
  // The ridge's points run left to right after the first; take the nearest one.
  double best = 0, distance = 1e18;
  for (int i = 1; i < path.elementCount() - 2; ++i) {
    const auto element = path.elementAt(i);
    if (std::abs(element.x - x) < distance) distance = std::abs(element.x - x), best = element.y;
  }
  return best;
}

// A girl seen from behind, one arm raised to the sky, hair and skirt carried by the wind.
// Local units: feet at the origin, the top of the head at y = -1. Each piece is placed before the
// union, because the union flattens curves at a fixed tolerance in the path's own units.
QPainterPath girl(const QTransform& place) {
  QPainterPath head;
  head.addEllipse(QPointF(0.015, -0.905), 0.062, 0.072);
  QPainterPath body = place.map(head);
  // neck and torso
  QPainterPath torso;
  torso.moveTo(-0.020, -0.845);
  torso.lineTo(0.025, -0.845);
  torso.cubicTo(0.060, -0.815, 0.075, -0.800, 0.070, -0.770);
  torso.cubicTo(0.060, -0.700, 0.045, -0.650, 0.045, -0.600);
  torso.lineTo(-0.048, -0.600);
  torso.cubicTo(-0.050, -0.660, -0.070, -0.720, -0.072, -0.775);
  torso.cubicTo(-0.070, -0.805, -0.050, -0.825, -0.020, -0.845);
  body = body.united(place.map(torso));
  // skirt, flaring and blown to the left
  QPainterPath skirt;
  skirt.moveTo(-0.050, -0.615);
  skirt.cubicTo(-0.110, -0.520, -0.220, -0.400, -0.330, -0.300);
  skirt.cubicTo(-0.270, -0.285, -0.230, -0.300, -0.180, -0.270);
  skirt.cubicTo(-0.130, -0.255, -0.080, -0.262, -0.040, -0.240);
  skirt.cubicTo(0.010, -0.230, 0.060, -0.235, 0.115, -0.250);
  skirt.cubicTo(0.090, -0.380, 0.065, -0.500, 0.048, -0.615);
  skirt.closeSubpath();
  body = body.united(place.map(skirt));
  // legs
  QPainterPath legs;
  legs.moveTo(-0.050, -0.27);
  legs.lineTo(-0.012, -0.27);
  legs.cubicTo(-0.016, -0.15, -0.020, -0.06, -0.018, 0.0);
  legs.lineTo(-0.042, 0.0);
  legs.cubicTo(-0.046, -0.08, -0.052, -0.16, -0.050, -0.27);
  legs.closeSubpath();
  legs.moveTo(0.012, -0.27);
  legs.lineTo(0.052, -0.27);
  legs.cubicTo(0.054, -0.16, 0.060, -0.07, 0.066, 0.0);
  legs.lineTo(0.040, 0.0);
  legs.cubicTo(0.032, -0.07, 0.020, -0.15, 0.012, -0.27);
  legs.closeSubpath();
  body = body.united(place.map(legs));
  // the raised right arm, reaching for a star
  QPainterPath arm;
  arm.moveTo(0.050, -0.805);
  arm.cubicTo(0.110, -0.880, 0.170, -0.980, 0.215, -1.090);
  arm.cubicTo(0.230, -1.115, 0.250, -1.110, 0.245, -1.085);
  arm.cubicTo(0.205, -0.960, 0.140, -0.850, 0.072, -0.765);
  arm.closeSubpath();
  body = body.united(place.map(arm));
  // the left arm, relaxed and a little back
  QPainterPath rest;
  rest.moveTo(-0.060, -0.800);
  rest.cubicTo(-0.095, -0.720, -0.120, -0.640, -0.130, -0.560);
  rest.cubicTo(-0.128, -0.545, -0.112, -0.545, -0.108, -0.560);
  rest.cubicTo(-0.095, -0.640, -0.075, -0.700, -0.045, -0.760);
  rest.closeSubpath();
  body = body.united(place.map(rest));
  // long hair streaming to the left
  QPainterPath hair;
  hair.moveTo(0.030, -0.975);
  hair.cubicTo(-0.060, -0.990, -0.160, -0.940, -0.250, -0.900);
  hair.cubicTo(-0.320, -0.870, -0.380, -0.880, -0.430, -0.840);
  hair.cubicTo(-0.370, -0.840, -0.330, -0.820, -0.300, -0.800);
  hair.cubicTo(-0.350, -0.780, -0.390, -0.760, -0.420, -0.720);
  hair.cubicTo(-0.330, -0.740, -0.230, -0.760, -0.150, -0.790);
  hair.cubicTo(-0.090, -0.805, -0.060, -0.820, -0.040, -0.860);
  hair.cubicTo(-0.030, -0.900, 0.000, -0.930, 0.030, -0.975);
  body = body.united(place.map(hair));
  return body;
}

}  // namespace

// A shared rule for the four scenes: the title, status line, section headers and footer are dark
// text drawn straight on the picture, with no card behind them and no veil from the program. So
// the whole top and the whole left half of every scene stay in light, pastel tones (relative
// luminance about 0.7 and up once softened over a line of text); depth and stronger colour live
// on the right and lower right, where cards cover the picture.

QImage starlightGirl(int width, int height) {
  QImage image = canvas(width, height);
  const double w = width, h = height;
  Random random(0x57A12);
  Noise noise(11);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  // A dreamy starlit dusk: periwinkle overhead, lavender and rose lower down, peach at the hills.
  fillVertical(painter, QRectF(0, 0, w, h),
               {{0.0, QColor("#e1e3fb")},
                {0.30, QColor("#ebe1fb")},
                {0.60, QColor("#f7def0")},
                {0.85, QColor("#ffe4e6")},
                {1.0, QColor("#ffecdd")}});
  // Dusk deepens a little toward the upper right, behind the girl, away from the labels.
  glowDisc(painter, QPointF(w * 0.90, h * 0.62), h * 0.80,
           {{0, QColor(186, 168, 232, 90)}, {0.55, QColor(200, 182, 236, 36)},
            {1, QColor(210, 190, 240, 0)}});

  // Soft nebula clouds along a diagonal band: lilac shadows where the clouds are thin, rose, aqua
  // and white where they are thick. The lilac is held back on the left so the sky stays light.
  const float aspect = static_cast<float>(w / h);
  auto bandWeight = [&](float x, float y) {
    const float along = 0.80f - 0.55f * x;  // the band's centre line, rising to the right
    return 1.0f - smoothstep(0.0f, 0.36f, std::abs(y - along));
  };
  const QImage nebula = softLayer(width, height, 8, [&](float x, float y) {
    const float n = noise.fractal(x * 4.0f * aspect, y * 4.0f, 6);
    const float wisps = noise.fractal(x * 12.0f * aspect + 3.0f, y * 12.0f, 4);
    const float t = std::clamp((n * 0.75f + wisps * 0.35f) * bandWeight(x, y) * 1.3f, 0.0f, 1.0f);
    const float shade =
        (0.15f + 0.85f * smoothstep(0.45f, 0.90f, x)) * smoothstep(0.10f, 0.35f, y);
    const Ramp ramp{{0.0f, QColor(200, 184, 238, 0)},
                    {0.30f, QColor(196, 178, 236, static_cast<int>(90 * shade))},
                    {0.55f, QColor(255, 214, 236, 120)},
                    {0.75f, QColor(214, 240, 255, 150)},
                    {1.0f, QColor(255, 252, 255, 210)}};
    return ramp.at(t);
  });
  painter.drawImage(0, 0, nebula);

  // Stars: fine gold and white dust, denser in the band, and twinkles with soft glows.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 9000; ++i) {
    const double x = random.uniform(0, w), y = random.uniform(0, h * 0.92);
    const float band = bandWeight(static_cast<float>(x / w), static_cast<float>(y / h));
    if (random.uniform() > 0.30 + 0.70 * band) continue;
    const double size = 1.2 + 3.0 * std::pow(random.uniform(), 3.0);
    const int alpha = static_cast<int>(90 + 150 * std::pow(random.uniform(), 2.0));
    const double tint = random.uniform();
    const QColor colour = tint < 0.45   ? QColor(250, 210, 132, alpha)
                          : tint < 0.70 ? QColor(255, 192, 220, alpha)
                                        : QColor(255, 255, 255, alpha);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(x, y), size, size);
  }
  for (int i = 0; i < 60; ++i) {
    const QPointF at(random.uniform(0, w), random.uniform(0, h * 0.72));
    const double radius = random.uniform(5, 11);
    const QColor colour = random.uniform() < 0.6 ? QColor(252, 212, 138, 230)
                                                 : QColor(255, 194, 224, 220);
    paintStar(painter, at, radius, colour, random.uniform() < 0.5 ? radius * 7 : 0);
  }

  // Misty hills, pale at the left and a deeper lilac under the girl.
  auto hillFill = [&](const QColor& left, const QColor& middle, const QColor& right) {
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0, left);
    fill.setColorAt(0.5, middle);
    fill.setColorAt(1, right);
    return fill;
  };
  const QPainterPath far =
      ridge(w, h, h * 0.835, random, {{w * 0.9, h * 0.025}, {w * 0.31, h * 0.012}});
  painter.fillPath(far, hillFill(QColor("#efe6f8"), QColor("#ebdff7"), QColor("#d9c8ef")));
  const QPainterPath near =
      ridge(w, h, h * 0.905, random, {{w * 1.4, h * 0.03}, {w * 0.45, h * 0.012}});
  painter.fillPath(near, hillFill(QColor("#f7eaf3"), QColor("#f1e0f1"), QColor("#d4bde8")));

  // The girl on the near hill: a soft, light lilac figure inside a white-gold aura.
  const double figureX = w * 0.74;
  const double figureHeight = h * 0.30;
  QTransform place;
  place.translate(figureX, ridgeHeightAt(near, figureX) + figureHeight * 0.01);
  place.scale(figureHeight, figureHeight);
  const QPainterPath figure = girl(place);

  const int glowFactor = 4;
  QImage glow(width / glowFactor, height / glowFactor, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::transparent);
  {
    QPainter g(&glow);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(1.0 / glowFactor, 1.0 / glowFactor);
    g.setPen(QPen(QColor(255, 236, 200, 230), figureHeight * 0.06));
    g.setBrush(QColor(255, 246, 236, 255));
    g.drawPath(figure);
  }
  blur(glow, 14);
  painter.drawImage(QRectF(0, 0, w, h), glow);
  // The figure is painted into its own small layer and blurred a touch, so her edges are soft.
  const QRect bounds = figure.boundingRect().toAlignedRect().adjusted(-24, -24, 24, 24);
  QImage body(bounds.size(), QImage::Format_ARGB32_Premultiplied);
  body.fill(Qt::transparent);
  {
    QPainter b(&body);
    b.setRenderHint(QPainter::Antialiasing);
    b.translate(-bounds.topLeft());
    QLinearGradient fill(0, bounds.top(), 0, bounds.bottom());
    fill.setColorAt(0, QColor("#c9b4ea"));
    fill.setColorAt(0.6, QColor("#b49ddf"));
    fill.setColorAt(1, QColor("#a890d6"));
    b.setPen(QPen(QColor(255, 240, 250, 220), figureHeight * 0.006));
    b.setBrush(fill);
    b.drawPath(figure);
  }
  blur(body, 2);
  painter.drawImage(bounds.topLeft(), body);

  // The star in her hand and golden motes drifting from it.
  const QPointF hand = place.map(QPointF(0.235, -1.12));
  glowDisc(painter, hand, figureHeight * 0.40,
           {{0, QColor(255, 246, 220, 230)}, {0.35, QColor(255, 220, 170, 90)},
            {1, QColor(255, 220, 170, 0)}});
  paintStar(painter, hand, figureHeight * 0.035, QColor(255, 206, 110, 255), figureHeight * 0.2);
  for (int i = 0; i < 40; ++i) {
    const double angle = random.uniform(-pi * 0.95, -pi * 0.05);
    const double reach = figureHeight * random.uniform(0.1, 0.9);
    const QPointF at = hand + QPointF(std::cos(angle) * reach * 1.4, std::sin(angle) * reach);
    paintStar(painter, at, random.uniform(2.5, 6.0), QColor(248, 196, 104, 220));
  }
  painter.end();
  addGrain(image, 0.45, 0xA11CE);
  return image;
}

QImage sunnySea(int width, int height) {
  QImage image = canvas(width, height);
  const double w = width, h = height;
  Random random(0xB0A7);
  Noise noise(23);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double horizon = h * 0.56;
  const QPointF sun(w * 0.18, h * 0.10);

  // A high, hazy summer sky, palest near the sun and the horizon.
  fillVertical(painter, QRectF(0, 0, w, horizon),
               {{0.0, QColor("#b6e2fb")}, {0.55, QColor("#d0eefd")}, {1.0, QColor("#eef9ff")}});
  glowDisc(painter, sun, h * 0.85,
           {{0, QColor(255, 253, 236, 255)}, {0.08, QColor(255, 249, 222, 230)},
            {0.4, QColor(255, 248, 225, 90)}, {1, QColor(255, 250, 235, 0)}});

  // Cumulus clouds: thresholded fractal noise, thicker near the horizon.
  const float aspect = static_cast<float>(w / h);
  const QImage clouds = softLayer(width, static_cast<int>(horizon), 4, [&](float x, float y) {
    const float n = noise.fractal(x * 3.2f * aspect, y * 5.5f, 6);
    const float lift = 0.62f - 0.12f * y;
    const float density = smoothstep(lift, lift + 0.16f, n);
    const float shade = 0.90f + 0.10f * (1.0f - y);
    return QColor::fromRgbF(shade, shade, std::min(1.0f, shade + 0.04f), density * 0.92f);
  });
  painter.drawImage(0, 0, clouds);

  // The sea: light aquamarine under the sun on the left, a deeper turquoise to the right.
  {
    QLinearGradient across(0, 0, w, 0);
    across.setColorAt(0.0, QColor("#c8f2f8"));
    across.setColorAt(0.45, QColor("#b8ecf4"));
    across.setColorAt(1.0, QColor("#5fc2e0"));
    painter.fillRect(QRectF(0, horizon, w, h - horizon), across);
    fillVertical(painter, QRectF(0, horizon, w, h - horizon),
                 {{0.0, QColor(60, 150, 210, 30)}, {0.5, QColor(60, 150, 210, 0)},
                  {1.0, QColor(120, 235, 220, 70)}});
  }
  painter.fillRect(QRectF(0, horizon - 1.5, w, 3), QColor(255, 255, 255, 170));
  // Waves: soft lighter streaks that grow toward the viewer.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 900; ++i) {
    const double depth = std::pow(random.uniform(), 1.6);
    const double y = horizon + 4 + depth * (h - horizon);
    const double length = 20 + depth * random.uniform(60, 260);
    const double thickness = 1.0 + depth * random.uniform(1.5, 5.0);
    painter.setBrush(QColor(245, 255, 255, static_cast<int>(random.uniform(40, 110))));
    painter.drawEllipse(QPointF(random.uniform(0, w), y), length, thickness);
  }
  // Glints under the sun.
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int i = 0; i < 700; ++i) {
    const double y = horizon + std::pow(random.uniform(), 1.4) * (h - horizon) * 0.8;
    const double spread = 0.06 + 0.22 * (y - horizon) / (h - horizon);
    const double x = w * (0.18 + random.gaussian() * spread * 0.5);
    painter.setBrush(QColor(255, 250, 220, static_cast<int>(random.uniform(60, 160))));
    painter.drawEllipse(QPointF(x, y), random.uniform(3, 12), random.uniform(0.8, 2.2));
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // The beach in the lower right, with a foam line, a striped umbrella and a swim ring.
  QPainterPath sand;
  sand.moveTo(w, h * 0.74);
  sand.cubicTo(w * 0.82, h * 0.76, w * 0.66, h * 0.86, w * 0.52, h);
  sand.lineTo(w, h);
  sand.closeSubpath();
  QLinearGradient sandFill(w, h * 0.74, w * 0.8, h);
  sandFill.setColorAt(0, QColor("#fdf0d6"));
  sandFill.setColorAt(1, QColor("#f6dfb4"));
  painter.fillPath(sand, sandFill);
  QPainterPath foam;
  foam.moveTo(w, h * 0.735);
  foam.cubicTo(w * 0.82, h * 0.752, w * 0.655, h * 0.852, w * 0.51, h);
  painter.strokePath(foam, QPen(QColor(255, 255, 255, 220), h * 0.008, Qt::SolidLine, Qt::RoundCap));
  painter.strokePath(foam.translated(-w * 0.012, -h * 0.004),
                     QPen(QColor(255, 255, 255, 100), h * 0.004, Qt::SolidLine, Qt::RoundCap));

  // Umbrella: pole and a dome of alternating stripes, seen from the side.
  const QPointF apex(w * 0.86, h * 0.55);
  painter.setPen(QPen(QColor("#b08f78"), w * 0.004, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(apex, QPointF(w * 0.845, h * 0.93));
  const double span = w * 0.105;
  const double rimY = apex.y() + span * 0.36;
  const QColor stripes[] = {QColor("#ff8fb0"), QColor("#fffaf2")};
  painter.setPen(Qt::NoPen);
  auto rim = [&](double angle) {
    return QPointF(apex.x() + span * std::cos(angle), rimY + span * 0.12 * std::sin(angle));
  };
  for (int s = 0; s < 8; ++s) {
    const double a0 = pi - pi * s / 8.0, a1 = pi - pi * (s + 1) / 8.0;
    QPainterPath wedge;
    wedge.moveTo(apex);
    const QPointF p0 = rim(a0), p1 = rim(a1);
    wedge.quadTo(QPointF(p0.x() * 0.6 + apex.x() * 0.4, apex.y() + span * 0.02), p0);
    wedge.quadTo((p0 + p1) / 2 - QPointF(0, span * 0.06), p1);
    wedge.quadTo(QPointF(p1.x() * 0.6 + apex.x() * 0.4, apex.y() + span * 0.02), apex);
    painter.setBrush(stripes[s % 2]);
    painter.drawPath(wedge);
  }
  // Swim ring lying on the sand, seen at an angle.
  const QPointF ring(w * 0.70, h * 0.93);
  const double rx = w * 0.045, ry = h * 0.03;
  painter.setPen(Qt::NoPen);
  glowDisc(painter, ring + QPointF(0, ry * 1.3), rx * 1.2,
           {{0, QColor(170, 130, 80, 40)}, {1, QColor(170, 130, 80, 0)}});
  for (int s = 0; s < 8; ++s) {
    painter.setPen(QPen(s % 2 ? QColor("#ffffff") : QColor("#ffa46a"), ry * 0.9, Qt::SolidLine,
                        Qt::FlatCap));
    painter.drawArc(QRectF(ring.x() - rx, ring.y() - ry, 2 * rx, 2 * ry), s * 45 * 16, 45 * 16);
  }
  painter.end();
  addGrain(image, 2.85, 0xB10E);
  return image;
}

QImage coralSunset(int width, int height) {
  QImage image = canvas(width, height);
  const double w = width, h = height;
  Random random(0xC0A1);
  Noise noise(37);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double horizon = h * 0.60;
  const QPointF sun(w * 0.62, horizon - h * 0.035);

  // A soft coral evening: lilac blush overhead, peach and apricot toward the sun.
  fillVertical(painter, QRectF(0, 0, w, horizon),
               {{0.0, QColor("#efdff2")},
                {0.35, QColor("#f9dfe8")},
                {0.70, QColor("#ffdfcf")},
                {1.0, QColor("#ffe8c8")}});
  glowDisc(painter, sun, h * 0.95,
           {{0, QColor(255, 246, 214, 240)}, {0.12, QColor(255, 226, 190, 170)},
            {0.5, QColor(255, 200, 180, 50)}, {1, QColor(255, 200, 180, 0)}});
  // The far right, away from the sun, holds the evening's deeper coral.
  glowDisc(painter, QPointF(w * 1.02, h * 0.50), h * 0.55,
           {{0, QColor(236, 150, 160, 90)}, {1, QColor(236, 150, 160, 0)}});

  // Long, thin clouds lit from below in coral and gold; fainter on the left.
  const float aspect = static_cast<float>(w / h);
  const QImage clouds = softLayer(width, static_cast<int>(horizon), 4, [&](float x, float y) {
    const float n = noise.fractal(x * 1.6f * aspect, y * 11.0f, 6);
    const float density = smoothstep(0.55f, 0.72f, n) * smoothstep(0.25f, 0.50f, y) *
                          (1.0f - smoothstep(0.85f, 1.0f, y));
    QColor c = mix(QColor("#f4c6d8"), QColor("#ffc7a6"), y * 1.1f);
    c.setAlphaF(density * (0.35f + 0.45f * smoothstep(0.3f, 0.7f, x)));
    return c;
  });
  painter.drawImage(0, 0, clouds);
  // Gilded rims on the cloud tops nearest the sun.
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  glowDisc(painter, sun, h * 0.35,
           {{0, QColor(255, 236, 200, 120)}, {1, QColor(255, 236, 200, 0)}});
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  glowDisc(painter, sun, h * 0.06,
           {{0, QColor("#fffbea")}, {0.8, QColor("#ffe9b0")}, {1, QColor(255, 226, 160, 0)}});

  // Far island on the horizon, a soft mauve.
  QPainterPath island;
  island.moveTo(w * 0.70, horizon);
  island.cubicTo(w * 0.75, horizon - h * 0.05, w * 0.80, horizon - h * 0.06, w * 0.85,
                 horizon - h * 0.03);
  island.cubicTo(w * 0.89, horizon - h * 0.04, w * 0.93, horizon - h * 0.015, w * 0.98, horizon);
  island.closeSubpath();
  painter.fillPath(island, QColor("#d9a9c0"));

  // The sea, a pale rose that cools a little toward the viewer, the sun's path broken into ripples.
  fillVertical(painter, QRectF(0, horizon, w, h - horizon),
               {{0.0, QColor("#ffe0cf")}, {0.3, QColor("#f8dbdc")}, {1.0, QColor("#efdbeb")}});
  {
    QLinearGradient deeper(0, 0, w, 0);
    deeper.setColorAt(0.45, QColor(200, 120, 160, 0));
    deeper.setColorAt(1.0, QColor(200, 120, 160, 70));
    painter.fillRect(QRectF(0, horizon, w, h - horizon), deeper);
  }
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 1100; ++i) {
    const double depth = std::pow(random.uniform(), 1.5);
    const double y = horizon + 2 + depth * (h - horizon);
    const double length = 15 + depth * random.uniform(50, 220);
    painter.setBrush(QColor(255, 244, 236, static_cast<int>(random.uniform(30, 90))));
    painter.drawEllipse(QPointF(random.uniform(0, w), y), length, 0.8 + depth * 3);
  }
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int i = 0; i < 900; ++i) {
    const double depth = std::pow(random.uniform(), 1.2);
    const double y = horizon + 3 + depth * (h - horizon);
    const double spread = h * (0.03 + 0.16 * depth);
    const double x = sun.x() + random.gaussian() * spread;
    const int alpha = static_cast<int>(random.uniform(50, 150) * (1.0 - 0.5 * depth));
    painter.setBrush(QColor(255, 205, 140, alpha));
    painter.drawEllipse(QPointF(x, y), random.uniform(8, 40) * (0.5 + depth), 1 + depth * 3);
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // A few distant birds, low over the sun.
  painter.setPen(QPen(QColor(160, 110, 150, 160), h * 0.0025, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < 5; ++i) {
    const QPointF at(w * random.uniform(0.64, 0.80), h * random.uniform(0.32, 0.42));
    const double span = h * random.uniform(0.012, 0.02);
    QPainterPath bird;
    bird.moveTo(at + QPointF(-span, -span * 0.3));
    bird.quadTo(at + QPointF(-span * 0.4, -span * 0.6), at);
    bird.quadTo(at + QPointF(span * 0.4, -span * 0.6), at + QPointF(span, -span * 0.3));
    painter.drawPath(bird);
  }
  painter.end();
  addGrain(image, 3.3, 0xC10E);
  return image;
}

QImage moonlitPool(int width, int height) {
  QImage image = canvas(width, height);
  const double w = width, h = height;
  Random random(0xD001);
  Noise noise(41);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double horizon = h * 0.50;
  const QPointF moon(w * 0.72, h * 0.20);

  // A luminous moonlit night: light blue-lilac sky, brightest around a big, soft moon.
  fillVertical(painter, QRectF(0, 0, w, horizon + h * 0.02),
               {{0.0, QColor("#d8e0f8")}, {0.6, QColor("#e0e2f8")}, {1.0, QColor("#ece8f9")}});
  glowDisc(painter, moon, h * 0.75,
           {{0, QColor(255, 255, 250, 230)}, {0.18, QColor(240, 244, 255, 150)},
            {0.6, QColor(232, 236, 255, 50)}, {1, QColor(232, 236, 255, 0)}});
  // Thin moonlit veils of cloud.
  const float aspect = static_cast<float>(w / h);
  const QImage veils = softLayer(width, static_cast<int>(horizon), 4, [&](float x, float y) {
    const float n = noise.fractal(x * 2.0f * aspect, y * 9.0f, 5);
    const float density = smoothstep(0.55f, 0.75f, n) * (1.0f - smoothstep(0.7f, 1.0f, y));
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, density * 0.55f);
  });
  painter.drawImage(0, 0, veils);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 1400; ++i) {
    const QPointF at(random.uniform(0, w), random.uniform(0, horizon));
    const int alpha = static_cast<int>(80 + 160 * std::pow(random.uniform(), 2.0));
    painter.setBrush(random.uniform() < 0.5 ? QColor(246, 206, 120, alpha)
                                            : QColor(255, 255, 255, alpha));
    const double size = 0.9 + 1.8 * std::pow(random.uniform(), 3.0);
    painter.drawEllipse(at, size, size);
  }
  for (int i = 0; i < 22; ++i) {
    const QPointF at(random.uniform(0, w), random.uniform(0, horizon * 0.85));
    const double radius = random.uniform(3, 6);
    paintStar(painter, at, radius, QColor(246, 200, 110, 220),
              random.uniform() < 0.5 ? radius * 6 : 0);
  }
  glowDisc(painter, moon, h * 0.09,
           {{0, QColor("#fffef6")}, {0.85, QColor("#fbf9ee")}, {1, QColor(251, 249, 238, 0)}});
  // Faint maria on the moon.
  for (int i = 0; i < 6; ++i) {
    const QPointF at = moon + QPointF(random.uniform(-0.045, 0.045) * h,
                                      random.uniform(-0.045, 0.045) * h);
    glowDisc(painter, at, h * random.uniform(0.012, 0.024),
             {{0, QColor(214, 216, 232, 40)}, {1, QColor(214, 216, 232, 0)}});
  }

  // A low hedge beyond the terrace, pale in the moonlight.
  const QPainterPath hedge =
      ridge(w, h, horizon, random, {{w * 0.21, h * 0.01}, {w * 0.07, h * 0.005}});
  {
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0, QColor("#dfe4f6"));
    fill.setColorAt(0.5, QColor("#d9def4"));
    fill.setColorAt(1, QColor("#bcc5ea"));
    painter.fillPath(hedge, fill);
  }
  // The terrace: pale stone tiles in perspective.
  const double deck = horizon + h * 0.02;
  fillVertical(painter, QRectF(0, deck, w, h - deck),
               {{0.0, QColor("#ece9f6")}, {1.0, QColor("#f3f0f8")}});
  painter.setPen(QPen(QColor(206, 204, 226, 150), h * 0.0018));
  for (int i = 0; i <= 14; ++i) {
    const double y = deck + (h - deck) * std::pow(i / 14.0, 1.7);
    painter.drawLine(QPointF(0, y), QPointF(w, y));
  }
  for (int i = -20; i <= 20; ++i) {
    const double x = w * 0.5 + i * w * 0.05;
    // The joints fan out from a point beyond the pool, as the deck's perspective would have it.
    painter.drawLine(QPointF(w * 0.5 + (x - w * 0.5) * 0.35, deck),
                     QPointF(x + (x - w * 0.5) * 1.2, h));
  }

  // The pool in perspective.
  const double top = horizon + h * 0.07;
  QPainterPath pool;
  pool.moveTo(w * 0.20, top);
  pool.lineTo(w * 0.80, top);
  pool.lineTo(w * 1.08, h * 1.02);
  pool.lineTo(-w * 0.08, h * 1.02);
  pool.closeSubpath();
  painter.setPen(QPen(QColor(250, 250, 255, 240), h * 0.012));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(pool);
  painter.save();
  painter.setClipPath(pool);
  {
    QLinearGradient water(0, 0, w, 0);
    water.setColorAt(0.0, QColor("#c0f2f5"));
    water.setColorAt(0.45, QColor("#b4eff3"));
    water.setColorAt(1.0, QColor("#6fd2df"));
    painter.fillRect(QRectF(0, top, w, h - top), water);
    fillVertical(painter, QRectF(0, top, w, h - top),
                 {{0.0, QColor(150, 170, 230, 40)}, {0.6, QColor(150, 170, 230, 0)}});
  }
  // Caustics: bright ridges of noise, stretched by the perspective.
  const QImage caustics = softLayer(width, height, 2, [&](float x, float y) {
    if (y < static_cast<float>(top / h)) return QColor(0, 0, 0, 0);
    const float depth = (y - static_cast<float>(top / h)) / (1.0f - static_cast<float>(top / h));
    const float scale = 4.0f + 10.0f * (1.0f - depth);
    const float n = noise.fractal((x - 0.5f) * scale * aspect / (0.6f + depth), y * scale * 2.0f, 4);
    const float ridgeValue = 1.0f - std::abs(2.0f * n - 1.0f);
    const float light = std::pow(ridgeValue, 6.0f) * (0.45f + 0.55f * depth);
    return QColor::fromRgbF(0.9f, 1.0f, 1.0f, std::min(1.0f, light * 0.85f));
  });
  painter.drawImage(0, 0, caustics);
  // The moon's reflection: a wobbling column of pale strokes.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 260; ++i) {
    const double depth = random.uniform();
    const double y = top + depth * (h - top);
    const double x = moon.x() + (w * 0.5 - moon.x()) * 0.25 * depth +
                     random.gaussian() * h * (0.01 + 0.04 * depth);
    painter.setBrush(QColor(255, 255, 255, static_cast<int>(random.uniform(60, 140))));
    painter.drawEllipse(QPointF(x, y), random.uniform(10, 40) * (0.6 + depth), 1.2 + depth * 2.5);
  }
  painter.restore();

  // Underwater lights along the pool's near walls.
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 3; ++i) {
      const double t = 0.3 + 0.3 * i;
      const double x = side == 0 ? w * 0.20 - (w * 0.28) * t : w * 0.80 + (w * 0.28) * t;
      const double y = top + (h - top) * t;
      glowDisc(painter, QPointF(x + (side == 0 ? h * 0.04 : -h * 0.04), y), h * (0.05 + 0.05 * t),
               {{0, QColor(200, 255, 250, 150)}, {1, QColor(200, 255, 250, 0)}});
    }
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // One palm at the right edge, a soft blue-violet shape in the moonlight.
  const QColor palmColour("#a9b2dc");
  const QPointF base(w * 0.95, h * 0.92);
  const double tall = h * 0.50, lean = -0.20;
  QPainterPath trunk;
  const QPointF crown = base + QPointF(lean * tall, -tall);
  trunk.moveTo(base + QPointF(-tall * 0.025, 0));
  trunk.quadTo(base + QPointF(lean * tall * 0.2, -tall * 0.6), crown);
  trunk.quadTo(base + QPointF(lean * tall * 0.2 + tall * 0.02, -tall * 0.6),
               base + QPointF(tall * 0.025, 0));
  painter.fillPath(trunk, palmColour);
  for (int f = 0; f < 8; ++f) {
    const double angle = -pi / 2 + (f - 3.5) * 0.42 + random.uniform(-0.1, 0.1);
    const double length = tall * random.uniform(0.35, 0.5);
    const QPointF tip = crown + QPointF(std::cos(angle) * length,
                                        std::sin(angle) * length * 0.55 + length * 0.35);
    QPainterPath frond;
    frond.moveTo(crown);
    frond.quadTo((crown + tip) / 2 + QPointF(0, -length * 0.22), tip);
    frond.quadTo((crown + tip) / 2 + QPointF(0, -length * 0.08), crown);
    painter.fillPath(frond, palmColour);
  }
  painter.end();
  addGrain(image, 2.9, 0xD10E);
  return image;
}

}  // namespace korvane::artgen
