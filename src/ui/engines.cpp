// The engine pair: one card per host of the station, side by side on a wide window and stacked on
// a narrow one. Each card is rebuilt from the frame's snapshot; a side missing from the document
// shows a one-line placeholder, and missing pieces of a present side drop out row by row.
#include <span>
#include <string>
#include <vector>

#include "alerts/alerts.h"
#include "ui/cards.h"
#include "common/format.h"

namespace korvane::ui {

namespace {

// Counts are 64-bit on the wire; printed whole, never narrowed to int.
std::string countText(std::int64_t n) { return cformat("%lld", static_cast<long long>(n)); }

std::string heartbeatText(const api::Watchdog* watchdog,
                          std::chrono::system_clock::time_point now) {
  if (watchdog == nullptr || !(watchdog->T > 0)) return "-";
  // The same age the heartbeat alert rules judge: whole wall-clock seconds less the stamp.
  std::string text = fmtAge(watchdogAgeSeconds(watchdog->T, now));
  if (!watchdog->Actions.empty())
    text += cformat(" · 动作 %lld", static_cast<long long>(watchdog->Actions.size()));
  return text;
}

// "本机 · 暂无数据" or, after a failed fetch, "本机 · 不可达".
Dimensions placeholder(Context& ctx, const Style& style, std::string_view title, bool failed) {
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
Dimensions engineHeader(Context& ctx, const Style& style, std::string_view title,
                        const api::OpsSide& side, const api::Engine* engine) {
  const theme::themeSpec& palette = style.palette;
  gui::Label host = lbl(style, side.Host.empty() ? std::string("?") : side.Host, 15, palette.text);
  host.weight = gui::FontWeight::Bold;
  const gui::Label titleLabel = lbl(style, std::string(title), 11, palette.muted);
  auto runtimeChip = [&](Context& c) {
    return side.Runtime.empty() ? Dimensions{} : chip(c, style, side.Runtime, palette.accent);
  };
  auto leftGroup = [&](Context& c) {
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        c, gui::rigid(host), gui::rigid(gui::Spacer{.width = 6}), gui::rigid(runtimeChip),
        gui::rigid(gui::Spacer{.width = 6}), gui::rigid(titleLabel));
  };
  auto modeChip = [&](Context& c) {
    if (engine == nullptr) return Dimensions{};
    // A halted engine is shown halted whatever its auto flag says.
    if (engine->Halted) return chip(c, style, "已暂停", palette.red);
    if (engine->Auto) return chip(c, style, "AUTO", palette.green);
    return chip(c, style, "手动", palette.muted);
  };
  return gui::fullWidth(ctx, [&](Context& row) {
    return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
        .layout(row, gui::rigid(leftGroup), gui::rigid(modeChip));
  });
}

// The equity in large figures over the floating profit and loss.
Dimensions equityFigures(Context& ctx, const Style& style, const api::Engine& engine) {
  const theme::themeSpec& palette = style.palette;
  gui::Label equityLabel = mono(style, cformat("%.2f", engine.Equity), 26, palette.text);
  equityLabel.weight = gui::FontWeight::Bold;
  const gui::Label upnlKey = lbl(style, "浮动盈亏 ", 12, palette.muted);
  const gui::Label upnlLabel =
      mono(style, cformat("%+.2f", engine.Upnl), 13, pnlColor(palette, engine.Upnl));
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

// Drawdown, trades and win rate, positions: the rows only an engine has.
std::vector<KvRow> engineRows(const Style& style, const api::Engine& engine) {
  const theme::themeSpec& palette = style.palette;
  return {
      kvRow(style, "回撤", cformat("%.2f%%", engine.DrawdownPct),
            engine.DrawdownPct >= drawdownCriticalPct ? palette.red : palette.text),
      kvRow(style, "平仓 / 胜率",
            cformat("%lld 笔 / %.1f%%", static_cast<long long>(engine.NTrades.value),
                    pct(engine.WinRate)),
            palette.text),
      kvRow(style, "持仓数", countText(engine.Positions), palette.text),
  };
}

// Heartbeat, disk, bans and, when known, data freshness: the rows every present side has.
std::vector<KvRow> sideRows(const Style& style, const api::OpsSide& side) {
  const theme::themeSpec& palette = style.palette;
  std::vector<KvRow> rows;
  rows.push_back(kvRow(style, "Watchdog 心跳",
                       heartbeatText(side.Watchdog ? &*side.Watchdog : nullptr, style.now),
                       palette.text));
  rows.push_back(kvRow(style, "磁盘占用", cformat("%.1f%%", side.DiskPct),
                       side.DiskPct >= diskRedPct ? palette.red : palette.text));
  rows.push_back(kvRow(style, "F2B 封禁",
                       side.F2b ? countText(side.F2b->Total) : std::string("-"), palette.text));
  if (side.Fresh) {
    rows.push_back(kvRow(style, "新闻 / 快照",
                         fmtAge(side.Fresh->NewsAgeS) + " / " + fmtAge(side.Fresh->SnapshotAgeS),
                         palette.text));
  }
  return rows;
}

}  // namespace

Dimensions enginePair(Context& ctx, const Style& style, const api::OpsData* ops,
                      std::string_view opsErr) {
  const api::OpsSide* local = ops && ops->Local ? &*ops->Local : nullptr;
  const api::OpsSide* peer = ops && ops->Peer ? &*ops->Peer : nullptr;
  auto localCard = [&](Context& c) { return engineCard(c, style, "本机", local, opsErr); };
  auto peerCard = [&](Context& c) { return engineCard(c, style, "对端", peer, opsErr); };

  if (compact(ctx)) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        ctx, gui::rigid(localCard), gui::rigid(gui::Spacer{.height = 12}), gui::rigid(peerCard));
  }
  // Equal widths, each card as tall as its own content.
  return gui::Flex{.spacing = gui::Spacing::End, .alignment = gui::Alignment::Start}.layout(
      ctx, gui::flexed(1, localCard), gui::rigid(gui::Spacer{.width = 12}),
      gui::flexed(1, peerCard));
}

Dimensions engineCard(Context& ctx, const Style& style, std::string_view title,
                      const api::OpsSide* side, std::string_view opsErr) {
  if (side == nullptr) return placeholder(ctx, style, title, !opsErr.empty());

  const api::Engine* engine = side->Engine ? &*side->Engine : nullptr;
  auto header = [&](Context& c) { return engineHeader(c, style, title, *side, engine); };
  const gui::Label versionLabel = lbl(style, side->Version, 11, style.palette.muted);
  auto version = [&](Context& c) { return gui::Inset{.top = 2}(c, versionLabel); };
  auto figures = [&](Context& c) { return equityFigures(c, style, *engine); };
  auto divide = [&](Context& c) { return insetDivider(c, style); };
  std::vector<KvRow> rows = engine ? engineRows(style, *engine) : std::vector<KvRow>{};
  for (KvRow& row : sideRows(style, *side)) rows.push_back(std::move(row));

  std::vector<gui::FlexChild> children;
  children.reserve(4 + rows.size());
  auto add = [&](auto& widget) { children.push_back({false, 0, gui::WidgetRef(widget)}); };
  add(header);
  if (!side->Version.empty()) add(version);
  if (engine != nullptr) {
    add(figures);
    add(divide);
  }
  for (KvRow& row : rows) add(row);

  auto content = [&](Context& c) {
    return gui::Flex{.axis = gui::Axis::Vertical,
                     .spacing = gui::Spacing::End,
                     .alignment = gui::Alignment::Start}
        .layout(c, std::span<gui::FlexChild>(children));
  };
  return card(ctx, style, style.palette.card, content);
}

}  // namespace korvane::ui
