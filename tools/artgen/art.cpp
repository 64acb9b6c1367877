/*
 * Provides the building blocks for procedurally drawn pictures: repeatable random numbers, smooth
 * noise, colour blending, and effects applied to an image or a painter. Random advances its own
 * state, so its results depend on the order of calls, whereas Noise hashes seed and coordinates
 * and can be sampled in any order. The pixel effects rewrite the image in place and treat each
 * scan line as QRgb, so they need a 32-bit format.
 */
#include "art.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace korvane::artgen {

// The increment is odd, so the state runs through all 2^64 values before repeating, and any seed
// works, zero included.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the result is in [0, 1) and never
// rounds up to 1.
double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Random::uniform(double low, double high) { return low + (high - low) * uniform(); }

// Four uniforms sum to mean 2 and variance 4/12, so subtracting 2 and scaling by sqrt(3) gives
// mean 0 and variance 1. The tails stop at about ±3.46.
double Random::gaussian() {
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += uniform();
  return (sum - 2.0) * std::sqrt(3.0);
}

float Noise::lattice(int x, int y) const {
  // Going through uint32_t first keeps a negative y from sign-extending over the bits that hold x.
  std::uint64_t h = seed_ ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) ^
                    static_cast<std::uint32_t>(y);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  // The 24 bits left fit a float exactly, which keeps the result below 1.
  return static_cast<float>(h >> 40) / static_cast<float>(1u << 24);
}

float Noise::value(float x, float y) const {
  // floor, not truncation, keeps cells continuous below zero: x = -0.25 lies in cell -1 with tx =
  // 0.75.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = x - fx, ty = y - fy;
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = lattice(ix, iy), b = lattice(ix + 1, iy);
  const float c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

float Noise::fractal(float x, float y, int octaves, float lacunarity, float gain) const {
  float sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    // Offsetting each octave hides the lattice's alignment at the origin.
    sum += amplitude * value(x + static_cast<float>(i) * 17.3f, y - static_cast<float>(i) * 9.1f);
    total += amplitude;
    x *= lacunarity;
    y *= lacunarity;
    amplitude *= gain;
  }
  // Dividing by the summed amplitudes keeps the range of a single octave: three octaves at gain
  // 0.5 divide by 1.75. At least one octave is required.
  return sum / total;
}

QColor mix(const QColor& a, const QColor& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                          a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t,
                          a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The edges must differ. Reversed edges give a falling step: edges 4 and 2 with x = 3.5 give t =
// 0.25 and a result of about 0.16.
float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Needs at least one stop, in ascending order. Two stops at the same position make a hard edge,
// and the division stays nonzero because t is already past the earlier stop.
QColor Ramp::at(float t) const {
  if (t <= stops_.front().first) return stops_.front().second;
  for (std::size_t i = 1; i < stops_.size(); ++i) {
    if (t <= stops_[i].first) {
      const auto& [t0, c0] = stops_[i - 1];
      const auto& [t1, c1] = stops_[i];
      return mix(c0, c1, (t - t0) / (t1 - t0));
    }
  }
  return stops_.back().second;
}

namespace {

// One horizontal box pass over premultiplied pixels, with edge clamping.
void boxPass(const QImage& source, QImage& target, int radius, bool horizontal) {
  const int w = source.width(), h = source.height();
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  std::vector<int> sums(4);
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    auto pixel = [&](int i) {
      i = std::clamp(i, 0, length - 1);
      return horizontal ? source.pixel(i, l) : source.pixel(l, i);
    };
    // The sums start as the full window around pixel 0, where clamping counts the edge pixel
    // radius + 1 times.
    int r = 0, g = 0, b = 0, a = 0;
    for (int i = -radius; i <= radius; ++i) {
      const QRgb p = pixel(i);
      r += qRed(p), g += qGreen(p), b += qBlue(p), a += qAlpha(p);
    }
    for (int i = 0; i < length; ++i) {
      const QRgb value = qRgba(r / window, g / window, b / window, a / window);
      if (horizontal) {
        reinterpret_cast<QRgb*>(target.scanLine(l))[i] = value;
      } else {
        reinterpret_cast<QRgb*>(target.scanLine(i))[l] = value;
      }
      // Sliding the window costs one pixel out and one in, whatever the radius. Pixels already
      // passed are read again here, so source and target must be different images.
      const QRgb out = pixel(i - radius), in = pixel(i + radius + 1);
      r += qRed(in) - qRed(out), g += qGreen(in) - qGreen(out);
      b += qBlue(in) - qBlue(out), a += qAlpha(in) - qAlpha(out);
    }
  }
}

}  // namespace

// Three box blurs in a row come close to a Gaussian, spreading each pixel up to 3 * radius along
// each axis. A radius of zero or less leaves the image as it is.
void blur(QImage& image, int radius) {
  if (radius <= 0) return;
  QImage scratch(image.size(), image.format());
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(image, scratch, radius, true);
    boxPass(scratch, image, radius, false);
  }
}

void addGrain(QImage& image, double amount, std::uint64_t seed) {
  Random random(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      // Mostly luminance grain, with a little chroma so it reads like film rather than dither.
      const double common = random.gaussian() * amount;
      // With amount 4 the shared part deviates by 4 levels and each channel's own part by 1.4.
      // Without the clamp, 258 would wrap to 2 in qRgba.
      auto channel = [&](int v) {
        const double n = common + random.gaussian() * amount * 0.35;
        return std::clamp(static_cast<int>(std::lround(v + n)), 0, 255);
      };
      line[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), qAlpha(p));
    }
  }
}

// Layers a soft halo four radii wide, a white-centred core and, if spikes is positive, a cross
// whose arms reach that far from the centre.
void paintStar(QPainter& painter, QPointF centre, double radius, const QColor& colour,
               double spikes) {
  painter.save();
  painter.setPen(Qt::NoPen);
  QRadialGradient halo(centre, radius * 4);
  QColor soft = colour;
  soft.setAlphaF(colour.alphaF() * 0.35);
  QColor clear = colour;
  clear.setAlpha(0);
  halo.setColorAt(0, soft);
  halo.setColorAt(1, clear);
  painter.setBrush(halo);
  painter.drawEllipse(centre, radius * 4, radius * 4);
  QRadialGradient core(centre, radius);
  core.setColorAt(0, QColor(255, 255, 255, colour.alpha()));
  core.setColorAt(0.5, colour);
  core.setColorAt(1, clear);
  painter.setBrush(core);
  painter.drawEllipse(centre, radius, radius);
  if (spikes > 0) {
    const double thickness = std::max(1.0, radius * 0.22);
    for (int axis = 0; axis < 2; ++axis) {
      const QPointF direction = axis == 0 ? QPointF(1, 0) : QPointF(0, 1);
      QLinearGradient ray(centre - direction * spikes, centre + direction * spikes);
      ray.setColorAt(0, clear);
      ray.setColorAt(0.5, soft.lighter(130));
      ray.setColorAt(1, clear);
      painter.setBrush(ray);
      // Swapping the coordinates turns the axis by a right angle. The diamond is widest at the
      // centre: radius 10 gives 2.2 to each side.
      const QPointF across = QPointF(direction.y(), direction.x()) * thickness;
      const QPointF ends[] = {centre - direction * spikes, centre + across,
                              centre + direction * spikes, centre - across};
      painter.drawPolygon(ends, 4);
    }
  }
  painter.restore();
}

}  // namespace korvane::artgen
