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

QImage starlightGirl(int width, int height) {
  QImage image = canvas(width, height);
  const double w = width, h = height;
  Random random(0x57A12);
  Noise noise(11);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  fillVertical(painter, QRectF(0, 0, w, h),
               {{0.0, QColor("#070a24")},
                {0.35, QColor("#141641")},
                {0.62, QColor("#2c2265")},
                {0.80, QColor("#5b3c86")},
                {0.90, QColor("#a86aa6")},
                {1.0, QColor("#e3a0b8")}});

  // The milky band: fractal clouds, strongest along a diagonal, coloured violet to rose to teal.
  const Ramp nebulaColours{{0.0f, QColor(0, 0, 0, 0)},
                           {0.35f, QColor(80, 50, 160, 0)},
                           {0.55f, QColor(120, 80, 200, 120)},
                           {0.70f, QColor(220, 110, 190, 150)},
                           {0.85f, QColor(110, 200, 230, 170)},
                           {1.0f, QColor(240, 230, 255, 200)}};
  const float aspect = static_cast<float>(w / h);
  auto bandWeight = [&](float x, float y) {
    const float along = 0.80f - 0.55f * x;  // the band's centre line, falling to the right
    const float distance = std::abs(y - along);
    return 1.0f - smoothstep(0.0f, 0.33f, distance);
  };
  const QImage nebula = softLayer(width, height, 8, [&](float x, float y) {
    const float n = noise.fractal(x * 5.0f * aspect, y * 5.0f, 6);
    const float wisps = noise.fractal(x * 14.0f * aspect + 3.0f, y * 14.0f, 4);
    const float t = std::clamp((n * 0.75f + wisps * 0.35f) * bandWeight(x, y) * 1.25f, 0.0f, 1.0f);
    return nebulaColours.at(t);
  });
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.drawImage(0, 0, nebula);

  // Stars: many faint ones, denser in the band; a few bright ones with sparkles.
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 9000; ++i) {
    const double x = random.uniform(0, w), y = random.uniform(0, h * 0.92);
    const float band = bandWeight(static_cast<float>(x / w), static_cast<float>(y / h));
    if (random.uniform() > 0.30 + 0.70 * band) continue;
    const double size = 1.2 + 3.0 * std::pow(random.uniform(), 3.0);
    const int alpha = static_cast<int>(60 + 150 * std::pow(random.uniform(), 2.0));
    const double tint = random.uniform();
    const QColor colour = tint < 0.15   ? QColor(255, 210, 230, alpha)
                          : tint < 0.35 ? QColor(200, 225, 255, alpha)
                                        : QColor(255, 255, 255, alpha);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(x, y), size, size);
  }
  for (int i = 0; i < 46; ++i) {
    const QPointF at(random.uniform(0, w), random.uniform(0, h * 0.7));
    const double radius = random.uniform(4, 9);
    const QColor colour = random.uniform() < 0.5 ? QColor(255, 220, 240, 200)
                                                 : QColor(200, 230, 255, 200);
    paintStar(painter, at, radius, colour, random.uniform() < 0.4 ? radius * 7 : 0);
  }

  // Hills: a far, lighter range and the near hill she stands on.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QPainterPath far =
      ridge(w, h, h * 0.835, random, {{w * 0.9, h * 0.025}, {w * 0.31, h * 0.012}});
  QLinearGradient farFill(0, h * 0.78, 0, h);
  farFill.setColorAt(0, QColor("#3a2a66"));
  farFill.setColorAt(1, QColor("#1c1640"));
  painter.fillPath(far, farFill);
  const QPainterPath near =
      ridge(w, h, h * 0.905, random, {{w * 1.4, h * 0.03}, {w * 0.45, h * 0.012}});
  QLinearGradient nearFill(0, h * 0.85, 0, h);
  nearFill.setColorAt(0, QColor("#1a1236"));
  nearFill.setColorAt(1, QColor("#0c0920"));
  painter.fillPath(near, nearFill);

  // The girl on the near hill, wrapped in a soft glow.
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
    g.setPen(QPen(QColor(255, 170, 220, 230), figureHeight * 0.05));
    g.setBrush(QColor(255, 190, 230, 255));
    g.drawPath(figure);
  }
  blur(glow, 14);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.drawImage(QRectF(0, 0, w, h), glow);
  painter.drawImage(QRectF(0, 0, w, h), glow);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QLinearGradient figureFill(0, figure.boundingRect().top(), 0, figure.boundingRect().bottom());
  figureFill.setColorAt(0, QColor("#2a1d52"));
  figureFill.setColorAt(1, QColor("#120c2a"));
  painter.setPen(QPen(QColor(255, 200, 235, 160), figureHeight * 0.004));
  painter.setBrush(figureFill);
  painter.drawPath(figure);

  // The star in her hand and a few motes drifting from it.
  const QPointF hand = place.map(QPointF(0.235, -1.12));
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  glowDisc(painter, hand, figureHeight * 0.35,
           {{0, QColor(255, 230, 250, 110)}, {0.4, QColor(200, 150, 255, 40)},
            {1, QColor(0, 0, 0, 0)}});
  paintStar(painter, hand, figureHeight * 0.03, QColor(255, 240, 250, 255), figureHeight * 0.18);
  for (int i = 0; i < 40; ++i) {
    const double angle = random.uniform(-pi * 0.95, -pi * 0.05);
    const double reach = figureHeight * random.uniform(0.1, 0.9);
    const QPointF at = hand + QPointF(std::cos(angle) * reach * 1.4, std::sin(angle) * reach);
    paintStar(painter, at, random.uniform(2.0, 5.0), QColor(255, 220, 245, 180));
  }
  painter.end();
  addGrain(image, 0.4, 0xA11CE);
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

  fillVertical(painter, QRectF(0, 0, w, horizon),
               {{0.0, QColor("#2f8fe0")}, {0.55, QColor("#74bff0")}, {1.0, QColor("#d5f0ff")}});
  // Sun glare in the upper right.
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  glowDisc(painter, QPointF(w * 0.80, h * 0.12), h * 0.75,
           {{0, QColor(255, 252, 230, 255)}, {0.08, QColor(255, 245, 210, 220)},
            {0.35, QColor(255, 240, 200, 70)}, {1, QColor(0, 0, 0, 0)}});

  // Cumulus clouds: thresholded fractal noise, thicker near the horizon.
  const float aspect = static_cast<float>(w / h);
  const QImage clouds = softLayer(width, static_cast<int>(horizon), 4, [&](float x, float y) {
    const float n = noise.fractal(x * 3.2f * aspect, y * 5.5f, 6);
    const float lift = 0.62f - 0.12f * y;
    const float density = smoothstep(lift, lift + 0.16f, n);
    const float shade = 0.82f + 0.18f * (1.0f - y);
    return QColor::fromRgbF(shade, shade, std::min(1.0f, shade + 0.04f), density * 0.92f);
  });
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(0, 0, clouds);

  // The sea: deep blue at the horizon to turquoise near the shore.
  fillVertical(painter, QRectF(0, horizon, w, h - horizon),
               {{0.0, QColor("#1f78c0")}, {0.35, QColor("#21a0cc")}, {1.0, QColor("#4fd6d2")}});
  painter.fillRect(QRectF(0, horizon - 1.5, w, 3), QColor(230, 248, 255, 150));
  // Waves: soft lighter streaks that grow toward the viewer.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 900; ++i) {
    const double depth = std::pow(random.uniform(), 1.6);
    const double y = horizon + 4 + depth * (h - horizon);
    const double length = 20 + depth * random.uniform(60, 260);
    const double thickness = 1.0 + depth * random.uniform(1.5, 5.0);
    painter.setBrush(QColor(235, 252, 255, static_cast<int>(random.uniform(30, 90))));
    painter.drawEllipse(QPointF(random.uniform(0, w), y), length, thickness);
  }
  // Glints under the sun.
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int i = 0; i < 700; ++i) {
    const double y = horizon + std::pow(random.uniform(), 1.4) * (h - horizon) * 0.8;
    const double spread = 0.06 + 0.22 * (y - horizon) / (h - horizon);
    const double x = w * (0.80 + random.gaussian() * spread * 0.5);
    painter.setBrush(QColor(255, 250, 220, static_cast<int>(random.uniform(60, 160))));
    painter.drawEllipse(QPointF(x, y), random.uniform(3, 12), random.uniform(0.8, 2.2));
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // The beach in the lower left, with a foam line, a striped umbrella and a swim ring.
  QPainterPath sand;
  sand.moveTo(0, h * 0.74);
  sand.cubicTo(w * 0.18, h * 0.76, w * 0.34, h * 0.86, w * 0.48, h);
  sand.lineTo(0, h);
  sand.closeSubpath();
  QLinearGradient sandFill(0, h * 0.74, w * 0.2, h);
  sandFill.setColorAt(0, QColor("#fbe9c6"));
  sandFill.setColorAt(1, QColor("#f0d3a0"));
  painter.fillPath(sand, sandFill);
  QPainterPath foam;
  foam.moveTo(0, h * 0.735);
  foam.cubicTo(w * 0.18, h * 0.752, w * 0.345, h * 0.852, w * 0.49, h);
  painter.strokePath(foam, QPen(QColor(255, 255, 255, 200), h * 0.008, Qt::SolidLine, Qt::RoundCap));
  painter.strokePath(foam.translated(w * 0.012, -h * 0.004),
                     QPen(QColor(255, 255, 255, 90), h * 0.004, Qt::SolidLine, Qt::RoundCap));

  // Umbrella: pole and a dome of alternating stripes, seen from the side.
  const QPointF apex(w * 0.13, h * 0.55);
  painter.setPen(QPen(QColor("#8a6a55"), w * 0.004, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(apex, QPointF(w * 0.145, h * 0.93));
  const double span = w * 0.105;
  const double rimY = apex.y() + span * 0.36;
  const QColor stripes[] = {QColor("#ff7aa2"), QColor("#fffaf2")};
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
  const QPointF ring(w * 0.27, h * 0.92);
  const double rx = w * 0.045, ry = h * 0.03;
  for (int s = 0; s < 8; ++s) {
    painter.setPen(QPen(s % 2 ? QColor("#ffffff") : QColor("#ff9a5a"), ry * 0.9, Qt::SolidLine,
                        Qt::FlatCap));
    painter.drawArc(QRectF(ring.x() - rx, ring.y() - ry, 2 * rx, 2 * ry), s * 45 * 16, 45 * 16);
  }
  painter.setPen(Qt::NoPen);
  glowDisc(painter, ring + QPointF(0, ry * 1.3), rx * 1.2,
           {{0, QColor(150, 110, 60, 40)}, {1, QColor(0, 0, 0, 0)}});
  painter.end();
  addGrain(image, 2.6, 0xB10E);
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
  const QPointF sun(w * 0.42, horizon - h * 0.035);

  fillVertical(painter, QRectF(0, 0, w, horizon),
               {{0.0, QColor("#3a2b68")},
                {0.30, QColor("#8a4a8a")},
                {0.58, QColor("#e0697e")},
                {0.82, QColor("#ff9a78")},
                {1.0, QColor("#ffc58e")}});
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  glowDisc(painter, sun, h * 0.9,
           {{0, QColor(255, 230, 170, 230)}, {0.12, QColor(255, 190, 140, 150)},
            {0.5, QColor(255, 130, 120, 40)}, {1, QColor(0, 0, 0, 0)}});

  // Long, thin clouds lit from below in coral and gold.
  const float aspect = static_cast<float>(w / h);
  const QImage clouds = softLayer(width, static_cast<int>(horizon), 4, [&](float x, float y) {
    const float n = noise.fractal(x * 1.6f * aspect, y * 11.0f, 6);
    const float density = smoothstep(0.55f, 0.72f, n) * smoothstep(0.05f, 0.35f, y) *
                          (1.0f - smoothstep(0.85f, 1.0f, y));
    const QColor lit = mix(QColor("#6a3f7e"), QColor("#ffb38a"), y * 1.1f);
    QColor c = lit;
    c.setAlphaF(density * 0.85f);
    return c;
  });
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(0, 0, clouds);

  glowDisc(painter, sun, h * 0.055,
           {{0, QColor("#fff6d8")}, {0.8, QColor("#ffe2a0")}, {1, QColor(255, 220, 150, 0)}});

  // Far island on the horizon.
  QPainterPath island;
  island.moveTo(w * 0.62, horizon);
  island.cubicTo(w * 0.68, horizon - h * 0.05, w * 0.74, horizon - h * 0.06, w * 0.79,
                 horizon - h * 0.03);
  island.cubicTo(w * 0.84, horizon - h * 0.04, w * 0.88, horizon - h * 0.015, w * 0.93, horizon);
  island.closeSubpath();
  painter.fillPath(island, QColor("#6b3d6b"));

  // The sea, darker toward the viewer, with the sun's reflection broken into ripples.
  fillVertical(painter, QRectF(0, horizon, w, h - horizon),
               {{0.0, QColor("#d27a86")}, {0.25, QColor("#8f4f7c")}, {1.0, QColor("#3b2758")}});
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 1100; ++i) {
    const double depth = std::pow(random.uniform(), 1.5);
    const double y = horizon + 2 + depth * (h - horizon);
    const double length = 15 + depth * random.uniform(50, 220);
    painter.setBrush(QColor(255, 180, 170, static_cast<int>(random.uniform(15, 55))));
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

  // A few distant birds.
  painter.setPen(QPen(QColor(70, 40, 80, 170), h * 0.0025, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < 5; ++i) {
    const QPointF at(w * random.uniform(0.55, 0.75), h * random.uniform(0.18, 0.30));
    const double span = h * random.uniform(0.012, 0.02);
    QPainterPath bird;
    bird.moveTo(at + QPointF(-span, -span * 0.3));
    bird.quadTo(at + QPointF(-span * 0.4, -span * 0.6), at);
    bird.quadTo(at + QPointF(span * 0.4, -span * 0.6), at + QPointF(span, -span * 0.3));
    painter.drawPath(bird);
  }
  painter.end();
  addGrain(image, 2.6, 0xC10E);
  return image;
}

QImage moonlitPool(int width, int height) {
  QImage image = canvas(width, height);
  const double w = width, h = height;
  Random random(0xD001);
  Noise noise(41);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double horizon = h * 0.52;
  const QPointF moon(w * 0.24, h * 0.18);

  fillVertical(painter, QRectF(0, 0, w, horizon + h * 0.02),
               {{0.0, QColor("#07122e")}, {0.6, QColor("#12305e")}, {1.0, QColor("#2a4f82")}});
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 1400; ++i) {
    const QPointF at(random.uniform(0, w), random.uniform(0, horizon));
    const int alpha = static_cast<int>(40 + 160 * std::pow(random.uniform(), 3.0));
    painter.setBrush(QColor(220, 235, 255, alpha));
    const double size = 0.8 + 1.8 * std::pow(random.uniform(), 3.0);
    painter.drawEllipse(at, size, size);
  }
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  glowDisc(painter, moon, h * 0.55,
           {{0, QColor(220, 235, 255, 150)}, {0.15, QColor(170, 200, 255, 70)},
            {1, QColor(0, 0, 0, 0)}});
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  glowDisc(painter, moon, h * 0.07,
           {{0, QColor("#fbfbf2")}, {0.85, QColor("#e9eedf")}, {1, QColor(230, 235, 220, 0)}});
  // Faint maria on the moon.
  for (int i = 0; i < 6; ++i) {
    const QPointF at = moon + QPointF(random.uniform(-0.035, 0.035) * h,
                                      random.uniform(-0.035, 0.035) * h);
    glowDisc(painter, at, h * random.uniform(0.01, 0.02),
             {{0, QColor(170, 180, 180, 60)}, {1, QColor(170, 180, 180, 0)}});
  }

  // Hedge and the far side of the terrace.
  const QPainterPath hedge =
      ridge(w, h, horizon, random, {{w * 0.21, h * 0.01}, {w * 0.07, h * 0.005}});
  painter.fillPath(hedge, QColor("#0b1a33"));
  // Terrace deck.
  fillVertical(painter, QRectF(0, horizon + h * 0.02, w, h),
               {{0.0, QColor("#2a3b5c")}, {1.0, QColor("#1a2540")}});

  // The pool in perspective.
  const double top = horizon + h * 0.07;
  QPainterPath pool;
  pool.moveTo(w * 0.20, top);
  pool.lineTo(w * 0.80, top);
  pool.lineTo(w * 1.08, h * 1.02);
  pool.lineTo(-w * 0.08, h * 1.02);
  pool.closeSubpath();
  // The coping: pale stone catching the moonlight, kept soft so it does not cut across cards.
  painter.setPen(QPen(QColor(168, 188, 212, 200), h * 0.009));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(pool);
  painter.save();
  painter.setClipPath(pool);
  fillVertical(painter, QRectF(0, top, w, h - top),
               {{0.0, QColor("#0f4c7a")}, {0.5, QColor("#1781a8")}, {1.0, QColor("#27b3c8")}});
  // Caustics: bright ridges of noise, stretched by the perspective.
  const float aspect = static_cast<float>(w / h);
  const QImage caustics = softLayer(width, height, 2, [&](float x, float y) {
    if (y < static_cast<float>(top / h)) return QColor(0, 0, 0, 0);
    const float depth = (y - static_cast<float>(top / h)) / (1.0f - static_cast<float>(top / h));
    const float scale = 4.0f + 10.0f * (1.0f - depth);
    const float n = noise.fractal((x - 0.5f) * scale * aspect / (0.6f + depth), y * scale * 2.0f, 4);
    const float ridgeValue = 1.0f - std::abs(2.0f * n - 1.0f);
    const float light = std::pow(ridgeValue, 7.0f) * (0.35f + 0.65f * depth);
    return QColor::fromRgbF(0.55f, 0.95f, 1.0f, std::min(1.0f, light * 0.75f));
  });
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.drawImage(0, 0, caustics);
  // The moon's reflection: a wobbling column of pale strokes.
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 260; ++i) {
    const double depth = random.uniform();
    const double y = top + depth * (h - top);
    const double x = moon.x() + (w * 0.5 - moon.x()) * 0.25 * depth +
                     random.gaussian() * h * (0.01 + 0.04 * depth);
    painter.setBrush(QColor(230, 240, 255, static_cast<int>(random.uniform(30, 90))));
    painter.drawEllipse(QPointF(x, y), random.uniform(10, 40) * (0.6 + depth), 1.2 + depth * 2.5);
  }
  painter.restore();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // Underwater lights along the pool's near walls.
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 3; ++i) {
      const double t = 0.3 + 0.3 * i;
      const double x = side == 0 ? w * 0.20 - (w * 0.28) * t : w * 0.80 + (w * 0.28) * t;
      const double y = top + (h - top) * t;
      painter.setCompositionMode(QPainter::CompositionMode_Plus);
      glowDisc(painter, QPointF(x + (side == 0 ? h * 0.04 : -h * 0.04), y), h * (0.05 + 0.05 * t),
               {{0, QColor(160, 240, 255, 120)}, {1, QColor(0, 0, 0, 0)}});
    }
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  // Palm silhouettes at both edges.
  auto palm = [&](QPointF base, double tall, double lean) {
    QPainterPath trunk;
    const QPointF crown = base + QPointF(lean * tall, -tall);
    trunk.moveTo(base + QPointF(-tall * 0.025, 0));
    trunk.quadTo(base + QPointF(lean * tall * 0.2, -tall * 0.6), crown);
    trunk.quadTo(base + QPointF(lean * tall * 0.2 + tall * 0.02, -tall * 0.6),
                 base + QPointF(tall * 0.025, 0));
    painter.fillPath(trunk, QColor("#061024"));
    for (int f = 0; f < 8; ++f) {
      const double angle = -pi / 2 + (f - 3.5) * 0.42 + random.uniform(-0.1, 0.1);
      const double length = tall * random.uniform(0.35, 0.5);
      const QPointF tip = crown + QPointF(std::cos(angle) * length,
                                          std::sin(angle) * length * 0.55 + length * 0.35);
      QPainterPath frond;
      frond.moveTo(crown);
      frond.quadTo((crown + tip) / 2 + QPointF(0, -length * 0.22), tip);
      frond.quadTo((crown + tip) / 2 + QPointF(0, -length * 0.08), crown);
      painter.fillPath(frond, QColor("#061024"));
    }
  };
  palm(QPointF(w * 0.04, h * 0.98), h * 0.78, 0.18);
  palm(QPointF(w * 0.95, h * 0.90), h * 0.62, -0.20);
  painter.end();
  addGrain(image, 2.75, 0xD10E);
  return image;
}

}  // namespace korvane::artgen
