// The alerts card: the frame's graded alert list (evaluated once per frame at the frame's time by
// the view model, so the heartbeat rules are judged at the latest redraw), a header with one count
// chip per severity, then one tinted row per alert. Nothing is kept between frames.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/cards.h"
#include "common/format.h"

namespace korvane::ui {

namespace {

// A row's tint sits under its chip (alpha 48), so the chip still stands out from the row.
constexpr std::uint8_t rowTintAlpha = 34;

struct AlertRowWidget {
  const Style* style;
  const OpsAlert* alert;
  Dimensions operator()(Context& ctx) const { return alertRow(ctx, *style, *alert); }
};

// A count chip, or nothing at all (no size) when its count is 0.
struct CountChip {
  const Style* style;
  std::string_view name;
  int count;
  Color color;
  Dimensions operator()(Context& ctx) const {
    if (count == 0) return {};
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
  // The gaps stay when a chip is left out: with no critical alerts the warning chip stands
  // 16 dp from the total.
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid(total), gui::rigid(gui::Spacer{.width = 10}),
      gui::rigid(CountChip{&style, "严重", view.critical, palette.red}),
      gui::rigid(gui::Spacer{.width = 6}),
      gui::rigid(CountChip{&style, "警告", view.warning, warningAmber}),
      gui::rigid(CountChip{&style, "正常", view.ok, palette.green}));
}

// The header, then the rows 7 dp apart. Costs two small vectors per layout (at most 15 alerts
// arise), as the number of rows is known only now.
Dimensions alertList(Context& ctx, const Style& style, const AlertsView& view) {
  const std::span<const OpsAlert> alerts = view.alerts;
  auto header = [&](Context& row) { return countsHeader(row, style, view); };
  std::vector<AlertRowWidget> rows;
  rows.reserve(alerts.size());
  for (const OpsAlert& alert : alerts) rows.push_back({&style, &alert});
  gui::Spacer headerGap{.height = 10};
  gui::Spacer rowGap{.height = 7};

  std::vector<gui::FlexChild> children;
  children.reserve(2 + 2 * rows.size());
  children.push_back({false, 0, gui::WidgetRef(header)});
  children.push_back({false, 0, gui::WidgetRef(headerGap)});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) children.push_back({false, 0, gui::WidgetRef(rowGap)});
    children.push_back({false, 0, gui::WidgetRef(rows[i])});
  }
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(ctx, std::span<gui::FlexChild>(children));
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
        row.ops->fillRoundedRect(gui::Rect::of(size), row.dp(7), c.withAlpha(rowTintAlpha));
      });
}

}  // namespace korvane::ui
