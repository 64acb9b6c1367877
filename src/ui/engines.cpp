// The engine pair: one card per host of the station, side by side on a wide window and stacked on
// a narrow one. Each card lays out its side of the frame's view model; a side missing from the
// document shows a one-line placeholder, and missing pieces of a present side drop out row by
// row (the view leaves them out).
#include <string>

#include "ui/cards.h"

namespace korvane::ui {

namespace {

// "本机 · 暂无数据" or, after a failed fetch, "本机 · 不可达".
Dimensions placeholder(Context& ctx, const Style& style, std::string_view title, Absence absence) {
  const bool failed = absence == Absence::Failed;
  gui::Label label = lbl(style, std::string(title) + (failed ? " · 不可达" : " · 暂无数据"), 14,
                         failed ? style.palette.red : style.palette.muted);
  label.weight = gui::FontWeight::Medium;
  label.alignment = gui::TextAlign::Middle;
  auto content = [&](Context& c) {
    return gui::Inset{.top = 28, .bottom = 28}(
        c, [&](Context& inner) { return gui::fullWidth(inner, label); });
  };
  return card(ctx, style, style.palette.card, content);
}

// Host name, runtime chip and the side's title at the left; the engine's mode chip at the right.
Dimensions engineHeader(Context& ctx, const Style& style, const EngineView& side) {
  const theme::themeSpec& palette = style.palette;
  gui::Label host = lbl(style, side.host, 15, palette.text);
  host.weight = gui::FontWeight::Bold;
  const gui::Label titleLabel = lbl(style, std::string(side.title), 11, palette.muted);
  auto runtimeChip = [&](Context& c) { return chip(c, style, side.runtime, palette.accent); };
  auto leftGroup = [&](Context& c) {
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        c, gui::rigid(host), gui::rigid(gui::Spacer{.width = 6}),
        gui::when(!side.runtime.empty(), gui::rigid(runtimeChip)),
        gui::rigid(gui::Spacer{.width = 6}), gui::rigid(titleLabel));
  };
  auto modeChip = [&](Context& c) {
    switch (side.mode) {
      case EngineMode::Halted: return chip(c, style, "已暂停", palette.red);
      case EngineMode::Auto: return chip(c, style, "AUTO", palette.green);
      case EngineMode::Manual: return chip(c, style, "手动", palette.muted);
      case EngineMode::None: break;
    }
    return Dimensions{};
  };
  return gui::fullWidth(ctx, [&](Context& row) {
    return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
        .layout(row, gui::rigid(leftGroup),
                gui::when(side.mode != EngineMode::None, gui::rigid(modeChip)));
  });
}

// The equity in large figures over the floating profit and loss.
Dimensions equityFigures(Context& ctx, const Style& style, const EngineView& side) {
  const theme::themeSpec& palette = style.palette;
  gui::Label equityLabel = mono(style, side.equity, 26, palette.text);
  equityLabel.weight = gui::FontWeight::Bold;
  const gui::Label upnlKey = lbl(style, "浮动盈亏 ", 12, palette.muted);
  const gui::Label upnlLabel = mono(style, side.upnl, 13, toneColor(palette, side.upnlTone));
  auto equity = [&](Context& c) { return gui::Inset{.top = 8}(c, equityLabel); };
  auto floating = [&](Context& c) {
    return gui::Inset{.top = 2, .bottom = 4}(c, [&](Context& row) {
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(row, gui::rigid(upnlKey),
                                                                   gui::rigid(upnlLabel));
    });
  };
  return gui::Flex{.axis = gui::Axis::Vertical}.layout(ctx, gui::rigid(equity),
                                                       gui::rigid(floating));
}

}  // namespace

Dimensions enginePair(Context& ctx, const Style& style, const std::array<EngineView, 2>& sides) {
  auto localCard = [&](Context& c) { return engineCard(c, style, sides[0]); };
  auto peerCard = [&](Context& c) { return engineCard(c, style, sides[1]); };

  if (compact(ctx)) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        ctx, gui::rigid(localCard), gui::rigid(gui::Spacer{.height = 12}), gui::rigid(peerCard));
  }
  // Equal widths, each card as tall as its own content.
  return gui::Flex{.spacing = gui::Spacing::End, .alignment = gui::Alignment::Start}.layout(
      ctx, gui::flexed(1, localCard), gui::rigid(gui::Spacer{.width = 12}),
      gui::flexed(1, peerCard));
}

Dimensions engineCard(Context& ctx, const Style& style, const EngineView& side) {
  if (side.absent) return placeholder(ctx, style, side.title, *side.absent);

  const bool engine = side.mode != EngineMode::None;
  auto header = [&](Context& c) { return engineHeader(c, style, side); };
  const gui::Label versionLabel = lbl(style, side.version, 11, style.palette.muted);
  auto version = [&](Context& c) { return gui::Inset{.top = 2}(c, versionLabel); };
  auto figures = [&](Context& c) { return equityFigures(c, style, side); };
  auto divide = [&](Context& c) { return insetDivider(c, style); };
  // Each key-value row is made as the column lays it out (its two strings copied then).
  auto row = [&](Context& c, const KeyValue& kv) {
    return kvRow(style, std::string(kv.key), kv.value, toneColor(style.palette, kv.tone))(c);
  };

  auto content = [&](Context& c) {
    return gui::Flex{.axis = gui::Axis::Vertical,
                     .spacing = gui::Spacing::End,
                     .alignment = gui::Alignment::Start}
        .layout(c, gui::rigid(header), gui::when(!side.version.empty(), gui::rigid(version)),
                gui::when(engine, gui::rigid(figures)), gui::when(engine, gui::rigid(divide)),
                gui::each(side.rows, row));
  };
  return card(ctx, style, style.palette.card, content);
}

}  // namespace korvane::ui
