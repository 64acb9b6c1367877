// The alerts card: the frame's graded alert list (evaluated once per frame at the frame's time by
// the view model, so the heartbeat rules are judged at the latest redraw), a header with one count
// chip per severity, then one tinted row per alert. Nothing is kept between frames.
#include <span>
#include <string>
#include <string_view>

#include "ui/cards.h"
#include "common/format.h"

namespace korvane::ui {

namespace {

// A row's tint sits under its chip (alpha 48), so the chip still stands out from the row.
constexpr std::uint8_t rowTintAlpha = 34;

// A count chip.
struct CountChip {
  const Style* style;
  std::string_view name;
  int count;
  Color color;
  Dimensions operator()(Context& ctx) const {
    return chip(ctx, *style, std::string(name) + cformat(" %d", count), color);
  }
};

Dimensions waiting(Context& ctx, const Style& style) {
  gui::Label label = lbl(style, "等待运维数据…", 12, style.palette.muted);
  label.alignment = gui::TextAlign::Middle;
  return gui::Inset{.top = 12, .bottom = 12}(
      ctx, [&](Context& inner) { return gui::fullWidth(inner, label); });
}

// "当前 N 项" and a chip per severity that has alerts.
Dimensions countsHeader(Context& ctx, const Style& style, const AlertsView& view) {
  const theme::themeSpec& palette = style.palette;
  const gui::Label total =
      lbl(style, cformat("当前 %d 项", static_cast<int>(view.alerts.size())), 12, palette.muted);
  // A chip only for a severity that has alerts. The gaps stay when a chip is left out: with no
  // critical alerts the warning chip stands 16 dp from the total.
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid(total), gui::rigid(gui::Spacer{.width = 10}),
      gui::when(view.critical != 0, gui::rigid(CountChip{&style, "严重", view.critical, palette.red})),
      gui::rigid(gui::Spacer{.width = 6}),
      gui::when(view.warning != 0, gui::rigid(CountChip{&style, "警告", view.warning, warningAmber})),
      gui::when(view.ok != 0, gui::rigid(CountChip{&style, "正常", view.ok, palette.green})));
}

// The header, then the rows 7 dp apart, each laid out straight from the view's alert; past 16
// children (eight alerts or more) the column's scratch goes to the heap.
Dimensions alertList(Context& ctx, const Style& style, const AlertsView& view) {
  auto header = [&](Context& row) { return countsHeader(row, style, view); };
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(
      ctx, gui::rigid(header), gui::rigid(gui::Spacer{.height = 10}),
      gui::each(
          view.alerts,
          [&](Context& row, const OpsAlert& alert) { return alertRow(row, style, alert); },
          gui::Spacer{.height = 7}));
}

}  // namespace

Color alertColor(const theme::themeSpec& palette, AlertSeverity severity) {
  switch (severity) {
    case AlertSeverity::Critical: return palette.red;
    case AlertSeverity::Warning: return warningAmber;
    default: return palette.green;
  }
}

Dimensions alertsCard(Context& ctx, const Style& style, const AlertsView& alerts) {
  auto content = [&](Context& c) {
    return alerts.alerts.empty() ? waiting(c, style) : alertList(c, style, alerts);
  };
  return card(ctx, style, style.palette.card, content);
}

Dimensions alertRow(Context& ctx, const Style& style, const OpsAlert& alert) {
  const Color c = alertColor(style.palette, alert.Severity);

  gui::Label title = lbl(style, alert.Scope + " · " + alert.Title, 12, c);
  title.weight = gui::FontWeight::Medium;
  gui::Label detail = lbl(style, alert.Detail, 11, style.palette.muted);
  detail.maxLines = 2;

  auto text = [&](Context& column) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        column, gui::rigid(title), gui::rigid(gui::Spacer{.height = 2}), gui::rigid(detail));
  };
  auto severityChip = [&](Context& chipCtx) {
    return chip(chipCtx, style, std::string(Label(alert.Severity)), c);
  };

  Context full = ctx;
  full.constraints.min.x = full.constraints.max.x;
  return gui::paintBehind(
      full,
      [&](Context& row) {
        return gui::Inset::uniform(10)(row, [&](Context& inner) {
          return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
              inner, gui::rigid(severityChip), gui::rigid(gui::Spacer{.width = 9}),
              gui::flexed(1, text));
        });
      },
      [&](Context& row, gui::Size size) {
        // On the card's surface and under everything else of the row: part of the backdrop, which
        // changes only when the alerts do (the rows are most of what a frame would otherwise
        // restore of the backdrop under its content).
        row.ops->fillRoundedRect(gui::Rect::of(size), row.dp(7), c.withAlpha(rowTintAlpha),
                                 gui::Layer::Backdrop);
      });
}

}  // namespace korvane::ui
