// The equity chart: current equity, its change over the plotted span, high, low and point count,
// and the curve as a filled line chart, with a crosshair on the point under the pointer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>

#include "common/format.h"
#include "common/localtime.h"
#include "ui/cards.h"

namespace korvane::ui {

namespace {

// Where drawCurve puts each point, shared with the crosshair so that both agree to the pixel.
struct CurveGeometry {
  int w, h, pad;
  double low, span;
  std::size_t n;

  CurveGeometry(const Context& ctx, std::size_t count, double lowest, double highest)
      : w(std::max(ctx.constraints.max.x, 10)), h(ctx.dp(150)), pad(ctx.dp(6)), low(lowest),
        span(highest - lowest), n(count) {
    if (span < 1e-9) {
      // A flat curve: centre it instead of dividing by (almost) nothing.
      span = 1;
      low -= 0.5;
    }
  }
  // x divides by n - 1: at least two points.
  gui::PointF at(std::span<const api::EquityPoint> points, std::size_t i) const {
    const float top = static_cast<float>(h - pad);
    const float range = static_cast<float>(h - 2 * pad);
    const float r = static_cast<float>((points[i][1] - low) / span);
    return {static_cast<float>(i) * static_cast<float>(w - 1) / static_cast<float>(n - 1),
            top - r * range};
  }
};

}  // namespace

std::string crosshairText(const api::EquityPoint& point, std::size_t index) {
  // The server's number becomes a date only inside the calendar (up to the end of year 9999,
  // as far as the platform converts); any other value, a millisecond stamp too small to be
  // recognised included, shows the point's position instead of a date out of thin air.
  constexpr double lastCalendarSecond = 253402300799;  // 9999-12-31 23:59:59 UTC
  std::string when;
  const double seconds = point[0] > 1e12 ? point[0] / 1000 : point[0];
  if (seconds > 0 && seconds <= lastCalendarSecond) {
    if (const auto local = localTime(static_cast<std::time_t>(seconds))) {
      when = cformat("%02d-%02d %02d:%02d", local->tm_mon + 1, local->tm_mday, local->tm_hour,
                     local->tm_min);
    }
  }
  if (when.empty()) when = cformat("第 %zu 点", index + 1);
  return cformat("%.2f · %s", point[1], when.c_str());
}

void drawCrosshair(Context& ctx, const Style& style, std::span<const api::EquityPoint> points,
                   double low, double high, Color color, gui::PointF pointer) {
  const CurveGeometry g(ctx, points.size(), low, high);
  if (points.size() < 2 || pointer.x < 0 || pointer.y < 0 || pointer.x >= static_cast<float>(g.w) ||
      pointer.y >= static_cast<float>(g.h)) {
    return;
  }
  const theme::themeSpec& palette = style.palette;
  const auto nearest = static_cast<std::size_t>(
      std::lround(pointer.x / static_cast<float>(g.w - 1) * static_cast<float>(g.n - 1)));
  const std::size_t i = std::min(nearest, g.n - 1);
  const gui::PointF p = g.at(points, i);
  const int x = static_cast<int>(p.x);
  const int y = static_cast<int>(std::lround(p.y));

  // The line and the label stay inside the plot area, however narrow it is.
  const gui::Rect area = gui::Rect::of({g.w, g.h});
  const int thin = std::max(1, ctx.dp(1));
  {
    auto clip = ctx.ops->pushClip(area);
    ctx.ops->fillRect(gui::Rect{{x - thin / 2, 0}, {x - thin / 2 + thin, g.h}}, palette.text.withAlpha(120));
  }

  // The dot: the curve's colour on a ring of the page colour, so it shows on the line itself.
  // Whole at both ends of the curve too: it reaches into the card's padding there, not beyond.
  const int ring = ctx.dp(6), dot = ctx.dp(4);
  ctx.ops->fillRoundedRect(gui::Rect{{x - ring, y - ring}, {x + ring, y + ring}}, ring, palette.bg);
  ctx.ops->fillRoundedRect(gui::Rect{{x - dot, y - dot}, {x + dot, y + dot}}, dot, color);

  // The label beside the line at the top, on the side with room for it, on a box of the page
  // colour: where the box goes depends on the text's size.
  auto clip = ctx.ops->pushClip(area);
  Context measure = ctx.with({{0, 0}, {g.w, g.h}});
  const gui::Label label = mono(style, crosshairText(points[i], i), 11, palette.text);
  gui::paintBehind(measure, label, [&](Context& c, gui::Size text) {
    const int padX = c.dp(6), padY = c.dp(3), gap = c.dp(8);
    const int boxW = text.width + 2 * padX, boxH = text.height + 2 * padY;
    int left = x + gap;
    if (left + boxW > g.w) left = x - gap - boxW;
    left = std::clamp(left, 0, std::max(0, g.w - boxW));
    const int top = std::clamp(c.dp(4), 0, std::max(0, g.h - boxH));
    c.ops->fillRoundedRect(gui::Rect::of({left, top}, {boxW, boxH}), c.dp(4), palette.bg);
    return c.ops->pushOffset({left + padX, top + padY});
  });
}

Dimensions drawCurve(Context& ctx, const Style& style, std::span<const api::EquityPoint> points,
                     double low, double high, Color color) {
  const CurveGeometry g(ctx, points.size(), low, high);
  const int w = g.w;
  const int h = g.h;

  const Color line = style.palette.line;
  for (const float f : {0.25f, 0.5f, 0.75f}) {
    const int y = static_cast<int>(f * static_cast<float>(h));
    ctx.ops->fillRect(gui::Rect{{0, y}, {w, y + 1}}, line);
  }

  const std::size_t n = points.size();
  // x divides by n - 1; the card never asks for fewer than two points.
  if (n < 2) return {{w, h}, 0};

  const float last = static_cast<float>(w - 1);
  const auto at = [&](std::size_t i) { return g.at(points, i); };

  gui::PathBuilder area = ctx.ops->beginPath();
  area.moveTo(at(0));
  for (std::size_t i = 1; i < n; ++i) area.lineTo(at(i));
  area.lineTo({last, static_cast<float>(h)}).lineTo({0, static_cast<float>(h)}).close();
  ctx.ops->fillPath(area.end(), color.withAlpha(38));

  gui::PathBuilder stroke = ctx.ops->beginPath();
  stroke.moveTo(at(0));
  for (std::size_t i = 1; i < n; ++i) stroke.lineTo(at(i));
  ctx.ops->strokePath(stroke.end(), static_cast<float>(ctx.dp(2)), color);

  return {{w, h}, 0};
}

namespace {

// "暂无数据", or "不可达" after a failed fetch, while there is no curve to draw.
Dimensions noCurve(Context& ctx, const Style& style, Absence absence) {
  gui::Label label = absence == Absence::Failed ? lbl(style, "不可达", 13, style.palette.red)
                                                : lbl(style, "暂无数据", 13, style.palette.muted);
  label.alignment = gui::TextAlign::Middle;
  return gui::Inset{.top = 32, .bottom = 32}(ctx, label);
}

// The current equity, its change, and high, low and point count over the curve.
Dimensions curve(Context& ctx, const Style& style, const ChartView& view, gui::Hover& hover) {
  const theme::themeSpec& palette = style.palette;
  const std::span<const api::EquityPoint> points = view.points;
  const double low = view.low, high = view.high;
  const Color curveColor = toneColor(palette, view.curveTone);

  const gui::Label now = lbl(style, "当前 ", 12, palette.muted);
  gui::Label value = mono(style, view.current, 15, palette.text);
  value.weight = gui::FontWeight::Bold;
  const gui::Label delta = mono(style, view.change, 12, toneColor(palette, view.changeTone));
  const gui::Label range = mono(style, view.range, 11, palette.muted);

  const auto header = [&](Context& h) {
    const auto figures = [&](Context& f) {
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
          f, gui::rigid(now), gui::rigid(value), gui::rigid(gui::Spacer{.width = 10}),
          gui::rigid(delta));
    };
    return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
        .layout(h, gui::rigid(figures), gui::rigid(range));
  };
  const auto chart = [&](Context& a) {
    return hover.layout(a, [&](Context& plot) {
      const Dimensions d = drawCurve(plot, style, points, low, high, curveColor);
      if (const auto pointer = hover.position()) {
        drawCrosshair(plot, style, points, low, high, curveColor, *pointer);
      }
      return d;
    });
  };
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::rigid(header), gui::rigid(gui::Spacer{.height = 10}), gui::rigid(chart));
}

}  // namespace

Dimensions chartCard(Context& ctx, const Style& style, const ChartView& chart, gui::Hover& hover) {
  const auto content = [&](Context& c) {
    return chart.points.empty() ? noCurve(c, style, chart.absence) : curve(c, style, chart, hover);
  };
  return card(ctx, style, style.palette.card, content);
}

}  // namespace korvane::ui
