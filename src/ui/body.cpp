// The body: everything under the top bar, one scrolling list of four titled sections and a footer.
// The list lays its items out lazily, so a card scrolled out of view is not laid out (its part of
// the view model was derived with the rest of the frame's); the list's position lives in UI and so
// survives refreshes, server switches and theme changes.
#include <array>
#include <string>

#include "ui/cards.h"

namespace korvane::ui {

namespace {

// The short name of the toolkit the dashboard is drawn with, named in the footer.
constexpr std::string_view toolkitName = "Qt";

Dimensions footer(Context& ctx, const Style& style, std::string_view server) {
  std::string text = "数据源 ";
  text += server;
  text += " · 每 30 秒自动刷新 · ";
  text += toolkitName;
  text += " 原生渲染";
  gui::Label label = lbl(style, std::move(text), 11, style.palette.muted);
  label.alignment = gui::TextAlign::Middle;
  return gui::fullWidth(ctx, label);
}

Dimensions gap(Context& ctx, Dp height) { return gui::Spacer{.height = height}(ctx); }

using Item = Dimensions (*)(Context&, const Style&, const FrameView&, gui::Hover& chartHover);

// The list's items, top to bottom. A header's own 8 dp bottom inset is the only space between it
// and its card.
constexpr std::array<Item, 14> items{
    [](Context& ctx, const Style& style, const FrameView&, gui::Hover&) {
      return sectionHeader(ctx, style, "双引擎对照");
    },
    [](Context& ctx, const Style& style, const FrameView& view, gui::Hover&) {
      return enginePair(ctx, style, view.engines);
    },
    [](Context& ctx, const Style&, const FrameView&, gui::Hover&) { return gap(ctx, 16); },
    [](Context& ctx, const Style& style, const FrameView&, gui::Hover&) {
      return sectionHeader(ctx, style, "分级告警");
    },
    [](Context& ctx, const Style& style, const FrameView& view, gui::Hover&) {
      return alertsCard(ctx, style, view.alerts);
    },
    [](Context& ctx, const Style&, const FrameView&, gui::Hover&) { return gap(ctx, 16); },
    [](Context& ctx, const Style& style, const FrameView&, gui::Hover&) {
      return sectionHeader(ctx, style, "当前持仓");
    },
    [](Context& ctx, const Style& style, const FrameView& view, gui::Hover&) {
      return positionsCard(ctx, style, view.positions);
    },
    [](Context& ctx, const Style&, const FrameView&, gui::Hover&) { return gap(ctx, 16); },
    [](Context& ctx, const Style& style, const FrameView&, gui::Hover&) {
      return sectionHeader(ctx, style, "权益曲线");
    },
    [](Context& ctx, const Style& style, const FrameView& view, gui::Hover& hover) {
      return chartCard(ctx, style, view.chart, hover);
    },
    [](Context& ctx, const Style&, const FrameView&, gui::Hover&) { return gap(ctx, 10); },
    [](Context& ctx, const Style& style, const FrameView& view, gui::Hover&) { return footer(ctx, style, view.footerServer); },
    [](Context& ctx, const Style&, const FrameView&, gui::Hover&) { return gap(ctx, 8); },
};

}  // namespace

Dimensions body(Context& ctx, const Style& style, BodyState state, const FrameView& view) {
  // The list gives every item its width less the scrollbar strip as both minimum and maximum.
  return state.list.layout(ctx, style.palette.text, static_cast<int>(items.size()),
                           [&](Context& item, int index) {
                             return items[static_cast<std::size_t>(index)](item, style, view,
                                                                           state.chartHover);
                           });
}

}  // namespace korvane::ui
