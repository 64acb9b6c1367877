// The alerts card: the graded alert list of the frame's snapshot, a header with one count chip per
// severity, then one tinted row per alert. The list is evaluated anew on every layout, so the
// heartbeat rules are judged at the time of the latest redraw; nothing is kept between frames.
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "theme/theme.h"
#include "common/format.h"
#include "ui/ui.h"

namespace korvane::ui {

namespace {

// Warnings keep one amber in every theme; the palettes have no slot for it.
constexpr Color warningAmber = Color::hex(0xB57700FF);

// A row's tint sits under its chip (alpha 48), so the chip still stands out from the row.
constexpr std::uint8_t rowTintAlpha = 34;

struct AlertRowWidget {
  UI* ui;
  const OpsAlert* alert;
  Dimensions operator()(Context& ctx) const { return ui->alertRow(ctx, *alert); }
};

// A count chip, or nothing at all (no size) when its count is 0.
struct CountChip {
  const UI* ui;
  std::string_view name;
  int count;
  Color color;
  Dimensions operator()(Context& ctx) const {
    if (count == 0) return {};
    return ui->chip(ctx, std::string(name) + cformat(" %d", count), color);
  }
};

}  // namespace

Color alertColor(AlertSeverity severity) {
  switch (severity) {
    case AlertSeverity::Critical: return theme::currentPalette().red;
    case AlertSeverity::Warning: return warningAmber;
    default: return theme::currentPalette().green;
  }
}

Dimensions UI::alertsCard(Context& ctx, const Snap& snap) {
  const std::vector<OpsAlert> alerts =
      evaluateOpsAlerts(snap.ops.get(), snap.opsErr, clock());
  const theme::themeSpec& palette = theme::currentPalette();

  auto content = [&](Context& c) -> Dimensions {
    if (alerts.empty()) {
      gui::Label waiting = lbl("等待运维数据…", 12, palette.muted);
      waiting.alignment = gui::TextAlign::Middle;
      return gui::Inset{.top = 12, .bottom = 12}(
          c, [&](Context& inner) { return gui::fullWidth(inner, waiting); });
    }

    int critical = 0, warning = 0, ok = 0;
    for (const OpsAlert& alert : alerts) {
      switch (alert.Severity) {
        case AlertSeverity::Critical: ++critical; break;
        case AlertSeverity::Warning: ++warning; break;
        case AlertSeverity::Ok: ++ok; break;
      }
    }
    const gui::Label total =
        lbl(cformat("当前 %d 项", static_cast<int>(alerts.size())), 12, palette.muted);
    auto header = [&](Context& row) {
      // The gaps stay when a chip is left out: with no critical alerts the warning chip stands
      // 16 dp from the total.
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
          row, gui::rigid(total), gui::rigid(gui::Spacer{.width = 10}),
          gui::rigid(CountChip{this, "严重", critical, palette.red}),
          gui::rigid(gui::Spacer{.width = 6}),
          gui::rigid(CountChip{this, "警告", warning, warningAmber}),
          gui::rigid(CountChip{this, "正常", ok, palette.green}));
    };

    std::vector<AlertRowWidget> rows;
    rows.reserve(alerts.size());
    for (const OpsAlert& alert : alerts) rows.push_back({this, &alert});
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
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(c, std::span<gui::FlexChild>(children));
  };
  return card(ctx, palette.card, content);
}

Dimensions UI::alertRow(Context& ctx, const OpsAlert& alert) {
  const Color c = alertColor(alert.Severity);
  const theme::themeSpec& palette = theme::currentPalette();

  gui::Label title = lbl(alert.Scope + " · " + alert.Title, 12, c);
  title.weight = gui::FontWeight::Medium;
  gui::Label detail = lbl(alert.Detail, 11, palette.muted);
  detail.maxLines = 2;

  auto text = [&](Context& column) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        column, gui::rigid(title), gui::rigid(gui::Spacer{.height = 2}), gui::rigid(detail));
  };
  auto severityChip = [&](Context& chipCtx) {
    return chip(chipCtx, std::string(Label(alert.Severity)), c);
  };

  Context full = ctx;
  full.constraints.min.x = full.constraints.max.x;
  auto macro = ctx.ops->record();
  const Dimensions d = gui::Inset::uniform(10)(full, [&](Context& inner) {
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        inner, gui::rigid(severityChip), gui::rigid(gui::Spacer{.width = 9}),
        gui::flexed(1, text));
  });
  const gui::Call content = macro.stop();

  ctx.ops->fillRoundedRect(gui::Rect::of(d.size), ctx.dp(7), c.withAlpha(rowTintAlpha));
  content.add(*ctx.ops);
  return d;
}

}  // namespace korvane::ui
