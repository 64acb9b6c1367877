#pragma once
// Geometry values of the drawing layer. Layout works in whole device pixels (Point, Size, Rect);
// paths and gradients take fractional points (PointF) because a chart's samples rarely land on a
// pixel. Lengths written by people are Dp (and text sizes Sp) and become pixels only through
// Context::dp / Context::sp, so the rounding rule lives in one place.
#include <algorithm>
#include <compare>

#include "common/color.h"

namespace korvane::gui {

using korvane::Color;

struct Point {
  int x = 0, y = 0;
  friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr bool operator==(Point, Point) = default;
};

struct PointF {
  float x = 0, y = 0;
  friend constexpr PointF operator+(PointF a, PointF b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr bool operator==(PointF, PointF) = default;
};

struct Size {
  int width = 0, height = 0;
  friend constexpr bool operator==(Size, Size) = default;
};

// Half-open: contains x in [min.x, max.x) and y in [min.y, max.y).
struct Rect {
  Point min, max;

  static constexpr Rect of(Point at, Size size) {
    return {at, {at.x + size.width, at.y + size.height}};
  }
  static constexpr Rect of(Size size) { return {{0, 0}, {size.width, size.height}}; }
  constexpr int width() const { return max.x - min.x; }
  constexpr int height() const { return max.y - min.y; }
  constexpr Size size() const { return {width(), height()}; }
  constexpr bool empty() const { return max.x <= min.x || max.y <= min.y; }
  constexpr bool contains(PointF p) const {
    return p.x >= static_cast<float>(min.x) && p.x < static_cast<float>(max.x) &&
           p.y >= static_cast<float>(min.y) && p.y < static_cast<float>(max.y);
  }
  constexpr Rect translated(Point by) const { return {min + by, max + by}; }
  constexpr Rect intersected(Rect o) const {
    Rect r{{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
           {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    if (r.empty()) return {r.min, r.min};
    return r;
  }
  friend constexpr bool operator==(Rect, Rect) = default;
};

// A length in device-independent pixels, converted with Context::dp; a text size in
// scale-independent pixels, converted with Context::sp. Aliases, so literals stay readable.
using Dp = float;
using Sp = float;

}  // namespace korvane::gui
