// The body: everything under the top bar, one scrolling list of four titled sections and a footer.
// The list lays its items out lazily, so a card scrolled out of view costs nothing; its position
// lives in UI::list and so survives refreshes, server switches and theme changes.
#include <array>
#include <string>

#include "state/servers.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace korvane::ui {

namespace {

// The short name of the toolkit the dashboard is drawn with, named in the footer.
constexpr std::string_view toolkitName = "Qt";

Dimensions footer(UI& ui, Context& ctx, const Snap& snap) {
  std::string text = "数据源 ";
  text += servers[static_cast<std::size_t>(snap.srv)].baseURL;
  text += " · 每 30 秒自动刷新 · ";
  text += toolkitName;
  text += " 原生渲染";
  gui::Label label = ui.lbl(std::move(text), 11, theme::currentPalette().muted);
  label.alignment = gui::TextAlign::Middle;
  return gui::fullWidth(ctx, label);
}

Dimensions gap(Context& ctx, Dp height) { return gui::Spacer{.height = height}(ctx); }

using Item = Dimensions (*)(UI&, Context&, const Snap&);

// The list's items, top to bottom. A header's own 8 dp bottom inset is the only space between it
// and its card.
constexpr std::array<Item, 14> items{
    [](UI& ui, Context& ctx, const Snap&) { return ui.sectionHeader(ctx, "双引擎对照"); },
    [](UI& ui, Context& ctx, const Snap& snap) { return ui.enginePair(ctx, snap); },
    [](UI&, Context& ctx, const Snap&) { return gap(ctx, 16); },
    [](UI& ui, Context& ctx, const Snap&) { return ui.sectionHeader(ctx, "分级告警"); },
    [](UI& ui, Context& ctx, const Snap& snap) { return ui.alertsCard(ctx, snap); },
    [](UI&, Context& ctx, const Snap&) { return gap(ctx, 16); },
    [](UI& ui, Context& ctx, const Snap&) { return ui.sectionHeader(ctx, "当前持仓"); },
    [](UI& ui, Context& ctx, const Snap& snap) { return ui.positionsCard(ctx, snap); },
    [](UI&, Context& ctx, const Snap&) { return gap(ctx, 16); },
    [](UI& ui, Context& ctx, const Snap&) { return ui.sectionHeader(ctx, "权益曲线"); },
    [](UI& ui, Context& ctx, const Snap& snap) { return ui.chartCard(ctx, snap); },
    [](UI&, Context& ctx, const Snap&) { return gap(ctx, 10); },
    [](UI& ui, Context& ctx, const Snap& snap) { return footer(ui, ctx, snap); },
    [](UI&, Context& ctx, const Snap&) { return gap(ctx, 8); },
};

}  // namespace

Dimensions UI::body(Context& ctx, const Snap& snap) {
  // The list gives every item its width less the scrollbar strip as both minimum and maximum.
  return list.layout(ctx, th, static_cast<int>(items.size()), [&](Context& item, int index) {
    return items[static_cast<std::size_t>(index)](*this, item, snap);
  });
}

}  // namespace korvane::ui
