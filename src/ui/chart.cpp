// The equity chart: current equity, its change over the plotted span, high, low and point count,
// and the curve as a filled line chart.
#include <algorithm>
#include <cstddef>
#include <span>

#include "theme/theme.h"
#include "ui/format.h"
#include "ui/ui.h"

namespace korvane::ui {

namespace {

// However long the history grows, a frame plots at most this many of its latest points, which
// bounds the two paths built per frame.
constexpr std::size_t maxPoints = 360;

}  // namespace

Dimensions drawCurve(Context& ctx, std::span<const api::EquityPoint> points, double low,
                     double high, Color color) {
  const int w = std::max(ctx.constraints.max.x, 10);
  const int h = ctx.dp(150);

  double span = high - low;
  if (span < 1e-9) {
    // A flat curve: centre it instead of dividing by (almost) nothing.
    span = 1;
    low -= 0.5;
  }
  const int pad = ctx.dp(6);

  const Color line = theme::currentPalette().line;
  for (const float f : {0.25f, 0.5f, 0.75f}) {
    const int y = static_cast<int>(f * static_cast<float>(h));
    ctx.ops->fillRect(gui::Rect{{0, y}, {w, y + 1}}, line);
  }

  const std::size_t n = points.size();
  // x divides by n - 1; the card never asks for fewer than two points.
  if (n < 2) return {{w, h}, 0};

  const float top = static_cast<float>(h - pad);
  const float range = static_cast<float>(h - 2 * pad);
  const float last = static_cast<float>(w - 1);
  const float steps = static_cast<float>(n - 1);
  const auto at = [&](std::size_t i) {
    const float r = static_cast<float>((points[i][1] - low) / span);
    return gui::PointF{static_cast<float>(i) * last / steps, top - r * range};
  };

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

Dimensions UI::chartCard(Context& ctx, const Snap& snap) {
  const theme::themeSpec& palette = theme::currentPalette();

  const auto content = [&](Context& c) -> Dimensions {
    std::span<const api::EquityPoint> points;
    if (snap.paper) points = snap.paper->EquityCurve;
    if (points.size() < 2) {
      gui::Label label = snap.paperErr.empty() ? lbl("暂无数据", 13, palette.muted)
                                               : lbl("不可达", 13, palette.red);
      label.alignment = gui::TextAlign::Middle;
      return gui::Inset{.top = 32, .bottom = 32}(c, label);
    }
    if (points.size() > maxPoints) points = points.last(maxPoints);

    double low = points[0][1], high = points[0][1];
    for (const api::EquityPoint& p : points) {
      low = std::min(low, p[1]);
      high = std::max(high, p[1]);
    }
    const double current = points.back()[1];
    const double change = current - points.front()[1];
    const Color curveColor = change >= 0 ? palette.green : palette.red;

    const gui::Label now = lbl("当前 ", 12, palette.muted);
    gui::Label value = mono(cformat("%.2f", current), 15, palette.text);
    value.weight = gui::FontWeight::Bold;
    const gui::Label delta = mono(cformat("%+.2f", change), 12, pnlColor(change));
    const gui::Label range =
        mono(cformat("高 %.2f · 低 %.2f · %zu 点", high, low, points.size()), 11, palette.muted);

    const auto header = [&](Context& h) {
      const auto figures = [&](Context& f) {
        return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
            f, gui::rigid(now), gui::rigid(value), gui::rigid(gui::Spacer{.width = 10}),
            gui::rigid(delta));
      };
      return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
          .layout(h, gui::rigid(figures), gui::rigid(range));
    };
    const auto chart = [&](Context& a) { return drawCurve(a, points, low, high, curveColor); };
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        c, gui::rigid(header), gui::rigid(gui::Spacer{.height = 10}), gui::rigid(chart));
  };
  return card(ctx, palette.card, content);
}

}  // namespace korvane::ui
