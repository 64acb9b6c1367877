#pragma once
// Painting helpers shared by the scenes: a seeded random source, value noise, colour ramps, a box
// blur for glows and film grain. Everything is deterministic for a given seed, so re-running the
// generator reproduces the committed pictures.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace korvane::artgen {

// splitmix64: tiny, fast and identical on every platform (unlike the standard distributions).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();                             // [0, 1)
  double uniform(double low, double high);      // [low, high)
  double gaussian();                            // about N(0, 1), sum of uniforms

 private:
  std::uint64_t state_;
};

// Smooth 2-D value noise in [0, 1], and its fractal sum over octaves.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : seed_(seed) {}
  float value(float x, float y) const;
  float fractal(float x, float y, int octaves, float lacunarity = 2.0f, float gain = 0.5f) const;

 private:
  float lattice(int x, int y) const;
  std::uint64_t seed_;
};

// A piecewise-linear colour ramp over [0, 1].
class Ramp {
 public:
  Ramp(std::initializer_list<std::pair<float, QColor>> stops) : stops_(stops) {}
  QColor at(float t) const;

 private:
  std::vector<std::pair<float, QColor>> stops_;
};

QColor mix(const QColor& a, const QColor& b, float t);
float smoothstep(float edge0, float edge1, float x);

// Three passes of a separable box blur approximate a Gaussian. Expects ARGB32 premultiplied.
void blur(QImage& image, int radius);
// Adds luminance-weighted grain of standard deviation `amount` (in 8-bit steps) to every pixel.
void addGrain(QImage& image, double amount, std::uint64_t seed);
// Paints a star with a soft halo and, when `spikes` > 0, a four-pointed sparkle of that length.
void paintStar(QPainter& painter, QPointF centre, double radius, const QColor& colour,
               double spikes = 0);
// Low-resolution layer filled per pixel by `shade(x, y)` with x, y in [0, 1], then scaled up.
template <typename Shade>
QImage softLayer(int width, int height, int factor, Shade shade) {
  QImage small(width / factor, height / factor, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < small.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(small.scanLine(y));
    for (int x = 0; x < small.width(); ++x) {
      const QColor c = shade(static_cast<float>(x) / static_cast<float>(small.width()),
                             static_cast<float>(y) / static_cast<float>(small.height()));
      line[x] = qPremultiply(c.rgba());
    }
  }
  blur(small, 1);
  return small.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace korvane::artgen
