#pragma once
// The body and its cards. Each card is a function of the layout context, the frame's Style and
// exactly its part of the frame's view model (ui/view.h), handed to it by the body; it only lays
// that out and paints it. None keeps anything between frames, reads the current palette or the
// clock, or evaluates a rule of its own.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "alerts/alerts.h"
#include "api/records.h"
#include "gui/input.h"
#include "gui/list.h"
#include "state/state.h"
#include "ui/kit.h"
#include "ui/view.h"

namespace korvane::ui {

// What of the body lasts from frame to frame: the list's scroll position and the pointer over the
// equity chart. Both live in UI.
struct BodyState {
  gui::List& list;
  gui::Hover& chartHover;
};

// The scrolling column under the top bar: four titled cards and the footer. The list's scrollbar
// is drawn in the palette's `text`.
Dimensions body(Context& ctx, const Style& style, BodyState state, const FrameView& view);

// ---- alerts card ----
// The header with its count chips and one tinted row per alert, or the waiting line.
Dimensions alertsCard(Context& ctx, const Style& style, const AlertsView& alerts);
Dimensions alertRow(Context& ctx, const Style& style, const OpsAlert& alert);
Color alertColor(const theme::themeSpec& palette, AlertSeverity severity);

// ---- engine pair ----
// Side by side from 1040 dp, stacked below.
Dimensions enginePair(Context& ctx, const Style& style, const std::array<EngineView, 2>& sides);
Dimensions engineCard(Context& ctx, const Style& style, const EngineView& side);

// ---- positions card ----
Dimensions positionsCard(Context& ctx, const Style& style, const PositionsView& positions);
Dimensions posHeader(Context& ctx, const Style& style);
Dimensions posRow(Context& ctx, const Style& style, const PositionRow& row);

struct PosCol {
  std::string_view title;
  float weight;
  gui::TextAlign align;
};
extern const std::array<PosCol, 7> posCols;

struct SideText {
  std::string text;
  Tone tone;
};
SideText sideLabel(std::string_view side);
std::string levLabel(const api::Position& position);
std::string_view passLabel(api::FlexBool pass);
std::string fmtPrice(double price);

// ---- equity chart ----
// `hover` follows the pointer over the plot area, where the crosshair is drawn.
Dimensions chartCard(Context& ctx, const Style& style, const ChartView& chart, gui::Hover& hover);
// Paints the chart area for at least two points; returns its size in pixels.
Dimensions drawCurve(Context& ctx, const Style& style, std::span<const api::EquityPoint> points,
                     double low, double high, Color color);
// Over the chart area drawCurve paints in the same context: for the pointer at `pointer` (area
// pixels), a thin vertical line through the nearest point, a dot on the curve there, and a label
// with that point's equity and time, kept inside the area.
void drawCrosshair(Context& ctx, const Style& style, std::span<const api::EquityPoint> points,
                   double low, double high, Color color, gui::PointF pointer);
// "<equity %.2f> · MM-DD HH:MM" in local time, the first number read as Unix seconds (or
// milliseconds above 10^12); "第 N 点" (N from 1) for `index` instead when it is 0 or less.
std::string crosshairText(const api::EquityPoint& point, std::size_t index);

}  // namespace korvane::ui
