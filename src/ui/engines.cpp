// The engine pair: one card per host of the station, side by side on a wide window and stacked on
// a narrow one. Each card is rebuilt from the frame's snapshot; a side missing from the document
// shows a one-line placeholder, and missing pieces of a present side drop out row by row.
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "theme/theme.h"
#include "common/format.h"
#include "ui/ui.h"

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

}  // namespace

Dimensions UI::enginePair(Context& ctx, const Snap& snap) {
  const api::OpsSide* local = snap.ops && snap.ops->Local ? &*snap.ops->Local : nullptr;
  const api::OpsSide* peer = snap.ops && snap.ops->Peer ? &*snap.ops->Peer : nullptr;
  auto localCard = [&](Context& c) { return engineCard(c, "本机", local, snap.opsErr); };
  auto peerCard = [&](Context& c) { return engineCard(c, "对端", peer, snap.opsErr); };

  if (compact(ctx)) {
    return gui::Flex{.axis = gui::Axis::Vertical}.layout(
        ctx, gui::rigid(localCard), gui::rigid(gui::Spacer{.height = 12}), gui::rigid(peerCard));
  }
  // Equal widths, each card as tall as its own content.
  return gui::Flex{.spacing = gui::Spacing::End, .alignment = gui::Alignment::Start}.layout(
      ctx, gui::flexed(1, localCard), gui::rigid(gui::Spacer{.width = 12}),
      gui::flexed(1, peerCard));
}

Dimensions UI::engineCard(Context& ctx, std::string_view title, const api::OpsSide* side,
                          std::string_view opsErr) {
  const theme::themeSpec& palette = theme::currentPalette();

  if (side == nullptr) {
    const bool failed = !opsErr.empty();
    gui::Label label = lbl(std::string(title) + (failed ? " · 不可达" : " · 暂无数据"), 14,
                           failed ? palette.red : palette.muted);
    label.weight = gui::FontWeight::Medium;
    label.alignment = gui::TextAlign::Middle;
    auto content = [&](Context& c) {
      return gui::Inset{.top = 28, .bottom = 28}(
          c, [&](Context& inner) { return gui::fullWidth(inner, label); });
    };
    return card(ctx, palette.card, content);
  }

  const api::Engine* engine = side->Engine ? &*side->Engine : nullptr;

  // ---- header row ----
  gui::Label host = lbl(side->Host.empty() ? std::string("?") : side->Host, 15, palette.text);
  host.weight = gui::FontWeight::Bold;
  const gui::Label titleLabel = lbl(std::string(title), 11, palette.muted);
  auto runtimeChip = [&](Context& c) {
    return side->Runtime.empty() ? Dimensions{} : chip(c, side->Runtime, palette.accent);
  };
  auto leftGroup = [&](Context& c) {
    return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
        c, gui::rigid(host), gui::rigid(gui::Spacer{.width = 6}), gui::rigid(runtimeChip),
        gui::rigid(gui::Spacer{.width = 6}), gui::rigid(titleLabel));
  };
  auto modeChip = [&](Context& c) {
    if (engine == nullptr) return Dimensions{};
    // A halted engine is shown halted whatever its auto flag says.
    if (engine->Halted) return chip(c, "已暂停", palette.red);
    if (engine->Auto) return chip(c, "AUTO", palette.green);
    return chip(c, "手动", palette.muted);
  };
  auto header = [&](Context& c) {
    return gui::fullWidth(c, [&](Context& row) {
      return gui::Flex{.spacing = gui::Spacing::Between, .alignment = gui::Alignment::Middle}
          .layout(row, gui::rigid(leftGroup), gui::rigid(modeChip));
    });
  };

  // ---- version line ----
  const gui::Label versionLabel = lbl(side->Version, 11, palette.muted);
  auto version = [&](Context& c) { return gui::Inset{.top = 2}(c, versionLabel); };

  // ---- engine rows, only with an engine ----
  gui::Label equityLabel =
      mono(engine ? cformat("%.2f", engine->Equity) : std::string(), 26, palette.text);
  equityLabel.weight = gui::FontWeight::Bold;
  auto equity = [&](Context& c) { return gui::Inset{.top = 8}(c, equityLabel); };
  const gui::Label upnlKey = lbl("浮动盈亏 ", 12, palette.muted);
  const double upnlValue = engine ? engine->Upnl : 0;
  const gui::Label upnlLabel = mono(cformat("%+.2f", upnlValue), 13, pnlColor(upnlValue));
  auto floating = [&](Context& c) {
    return gui::Inset{.top = 2, .bottom = 4}(c, [&](Context& row) {
      return gui::Flex{.alignment = gui::Alignment::Middle}.layout(row, gui::rigid(upnlKey),
                                                                   gui::rigid(upnlLabel));
    });
  };
  auto divide = [](Context& c) { return insetDivider(c); };

  std::vector<KvRow> engineRows;
  if (engine != nullptr) {
    engineRows.push_back(kvRow("回撤", cformat("%.2f%%", engine->DrawdownPct),
                               engine->DrawdownPct >= 20 ? palette.red : palette.text));
    engineRows.push_back(kvRow("平仓 / 胜率",
                               cformat("%lld 笔 / %.1f%%",
                                       static_cast<long long>(engine->NTrades.value),
                                       pct(engine->WinRate)),
                               palette.text));
    engineRows.push_back(kvRow("持仓数", countText(engine->Positions), palette.text));
  }

  // ---- rows every present side has ----
  std::vector<KvRow> sideRows;
  sideRows.push_back(kvRow("Watchdog 心跳",
                           heartbeatText(side->Watchdog ? &*side->Watchdog : nullptr, clock()),
                           palette.text));
  sideRows.push_back(kvRow("磁盘占用", cformat("%.1f%%", side->DiskPct),
                           side->DiskPct >= 85 ? palette.red : palette.text));
  sideRows.push_back(
      kvRow("F2B 封禁", side->F2b ? countText(side->F2b->Total) : std::string("-"), palette.text));
  if (side->Fresh) {
    sideRows.push_back(kvRow("新闻 / 快照",
                             fmtAge(side->Fresh->NewsAgeS) + " / " +
                                 fmtAge(side->Fresh->SnapshotAgeS),
                             palette.text));
  }

  std::vector<gui::FlexChild> children;
  children.reserve(6 + engineRows.size() + sideRows.size());
  auto add = [&](auto& widget) { children.push_back({false, 0, gui::WidgetRef(widget)}); };
  add(header);
  if (!side->Version.empty()) add(version);
  if (engine != nullptr) {
    add(equity);
    add(floating);
    add(divide);
    for (KvRow& row : engineRows) add(row);
  }
  for (KvRow& row : sideRows) add(row);

  auto content = [&](Context& c) {
    return gui::Flex{.axis = gui::Axis::Vertical,
                     .spacing = gui::Spacing::End,
                     .alignment = gui::Alignment::Start}
        .layout(c, std::span<gui::FlexChild>(children));
  };
  return card(ctx, palette.card, content);
}

}  // namespace korvane::ui
