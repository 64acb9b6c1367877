// The frame's view model, derived from the Snap and the frame's time (see view.h for what it
// holds and what it costs).
#include "ui/view.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/format.h"
#include "common/localtime.h"
#include "state/servers.h"
#include "ui/cards.h"

namespace korvane::ui {

namespace {

// The one instrument whose gate the positions card shows; the key is matched exactly.
constexpr std::string_view gateSymbol = "BTCUSDT";

// However long the history grows, a frame plots at most this many of its latest points, which
// bounds the two paths built per frame.
constexpr std::size_t maxPoints = 360;

// Only emptiness is tested, so an error text of blanks alone still counts as Failed.
Absence absence(std::string_view error) {
  return error.empty() ? Absence::Waiting : Absence::Failed;
}

// Counts are 64-bit on the wire; printed whole, never narrowed to int.
std::string countText(std::int64_t n) { return cformat("%lld", static_cast<long long>(n)); }

// "HH:MM:SS" in local time.
std::string clockText(std::chrono::system_clock::time_point at) {
  // The local time may be missing; the dashes then stand in, eight characters like a real time.
  const std::optional<std::tm> local = localTime(at);
  if (!local) return "--:--:--";
  return cformat("%02d:%02d:%02d", local->tm_hour, local->tm_min, local->tm_sec);
}

std::string heartbeatText(const api::Watchdog* watchdog,
                          std::chrono::system_clock::time_point now) {
  // Written as !(T > 0) rather than T <= 0 so that a NaN stamp, like zero and a negative one, also
  // gives "-".
  if (watchdog == nullptr || !(watchdog->T > 0)) return "-";
  // The same age the heartbeat alert rules judge: whole wall-clock seconds less the stamp.
  std::string text = fmtAge(watchdogAgeSeconds(watchdog->T, now));
  // The count is added only when there are actions: three of them append " · 动作 3", none leaves
  // the age alone.
  if (!watchdog->Actions.empty())
    text += cformat(" · 动作 %lld", static_cast<long long>(watchdog->Actions.size()));
  return text;
}

// `srv` is a signed 64-bit number, so it is checked against both ends of the table before the cast
// is used as an index. Outside the table the label is empty, and a status line built from it
// starts with the blank before "不可达".
std::string_view serverLabel(std::int64_t srv) {
  if (srv < 0 || static_cast<std::size_t>(srv) >= servers.size()) return {};
  return servers[static_cast<std::size_t>(srv)].label;
}

// Keeps the same bounds as serverLabel, so an unknown server leaves the footer's text empty.
std::string_view serverURL(std::int64_t srv) {
  if (srv < 0 || static_cast<std::size_t>(srv) >= servers.size()) return {};
  return servers[static_cast<std::size_t>(srv)].baseURL;
}

// Turns one instrument's next level into the gate's texts. `strategyVersion` is kept as a view,
// not copied, so the string behind it must outlive the result; derivePositions passes the paper
// document's own.
GateView gateView(std::string_view strategyVersion, const api::NextLevel& next) {
  std::string quality = "quality -- · edge --";
  std::string samples = "--";
  const auto& byDirection = next.QualityGate.ByDirection;
  // A direction without an entry is an ordinary case and keeps the dashes set above. HitRate is a
  // fraction and is multiplied by 100, AvgEdgePct is printed as it stands: 0.625 and 0.05 give
  // "quality 62.5% · edge +0.0500%".
  if (const auto found = byDirection.find(next.Direction); found != byDirection.end()) {
    quality = cformat("quality %.1f%% · edge %+.4f%%", found->second.HitRate * 100,
                      found->second.AvgEdgePct);
    samples = countText(found->second.N.value);
  }
  GateView gate;
  gate.strategyVersion = strategyVersion;
  gate.direction = cformat("BTC %s · %s", next.Direction.c_str(), quality.c_str());
  gate.verdict = gateVerdict(next);
  // Both funding figures are fractions shown as percentages, so a rate of 0.0001 reads "+0.0100%".
  // The pass labels reach %s through data(), which needs each of them to end in a null byte, as a
  // literal does.
  gate.passes =
      cformat("trend %s · funding %s · quality %s · fee %+.4f%% / max %+.4f%% · samples %s",
              passLabel(next.TrendPass).data(), passLabel(next.FundingPass).data(),
              passLabel(next.QualityPass).data(), next.FundingRate * 100,
              next.FundingSideMax * 100, samples.c_str());
  // A waiting gate may carry a reason too, but it is dropped: the line belongs to Filtered alone.
  if (gate.verdict == GateVerdict::Filtered && !next.GateReason.empty())
    gate.blocked = "blocked: " + next.GateReason;
  return gate;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point at a Tone added
// without a colour. The return after it covers a value outside the enum.
Color toneColor(const theme::themeSpec& palette, Tone tone) {
  switch (tone) {
    case Tone::Text: return palette.text;
    case Tone::Muted: return palette.muted;
    case Tone::Accent: return palette.accent;
    case Tone::Green: return palette.green;
    case Tone::Red: return palette.red;
    case Tone::Warning: return warningAmber;
  }
  return palette.text;
}

// The comparison is false for NaN and for negative zero, so both come out green without a case of
// their own.
Tone pnlTone(double x) { return x < 0 ? Tone::Red : Tone::Green; }

// The status is chosen by the order of the tests: a running fetch hides older errors, two errors
// together name the server instead of one interface, and the time shows only when neither error is
// set. `health` stays empty here; deriveView fills it in.
TopBarView deriveTopBar(const Snap& snap) {
  TopBarView view;
  // The view's arrays have three places while the loop runs over the whole table, so the table
  // must not outgrow them.
  for (std::size_t i = 0; i < servers.size(); ++i) {
    view.serverLabels[i] = servers[i].label;
    view.serverURLs[i] = servers[i].baseURL;
  }
  view.selected = snap.srv;
  view.fetching = snap.fetching;
  // Only whether each error text is empty matters; the texts themselves never show here.
  if (snap.fetching) {
    view.status = refreshingText;
    view.statusTone = Tone::Accent;
  } else if (!snap.opsErr.empty() && !snap.paperErr.empty()) {
    view.status = std::string(serverLabel(snap.srv)) + " 不可达";
    view.statusTone = Tone::Red;
  } else if (!snap.opsErr.empty()) {
    view.status = "ops 接口不可达";
    view.statusTone = Tone::Red;
  } else if (!snap.paperErr.empty()) {
    view.status = "paper 接口不可达";
    view.statusTone = Tone::Red;
  } else if (snap.lastFetch != std::chrono::system_clock::time_point{}) {
    view.status = "已更新 " + clockText(snap.lastFetch);
    view.statusTone = Tone::Muted;
  } else {
    // Reached with no error and `lastFetch` still at the epoch, which is how a Snap says that
    // nothing has been fetched.
    view.status = "连接中…";
    view.statusTone = Tone::Muted;
  }
  return view;
}

AlertsView deriveAlerts(const api::OpsData* ops, std::string_view opsErr,
                        std::chrono::system_clock::time_point now) {
  AlertsView view;
  view.alerts = evaluateOpsAlerts(ops, opsErr, now);
  for (const OpsAlert& alert : view.alerts) {
    switch (alert.Severity) {
      case AlertSeverity::Critical: ++view.critical; break;
      case AlertSeverity::Warning: ++view.warning; break;
      case AlertSeverity::Ok: ++view.ok; break;
    }
  }
  return view;
}

// A missing side ends early with only the title and the reason. A side without an engine keeps
// mode None and loses just the first three rows. Rows are pushed in the order the card lists them.
EngineView deriveEngine(std::string_view title, const api::OpsSide* side, std::string_view opsErr,
                        std::chrono::system_clock::time_point now) {
  EngineView view;
  view.title = title;
  if (side == nullptr) {
    view.absent = absence(opsErr);
    return view;
  }
  view.host = side->Host.empty() ? std::string("?") : side->Host;
  view.runtime = side->Runtime;
  view.version = side->Version;
  // Room for the longest case: three engine rows, three that are always there and one for the
  // freshness.
  view.rows.reserve(7);
  if (side->Engine) {
    const api::Engine& engine = *side->Engine;
    // A halted engine is shown halted whatever its auto flag says.
    view.mode = engine.Halted ? EngineMode::Halted
                : engine.Auto ? EngineMode::Auto
                              : EngineMode::Manual;
    view.equity = cformat("%.2f", engine.Equity);
    view.upnl = cformat("%+.2f", engine.Upnl);
    view.upnlTone = pnlTone(engine.Upnl);
    // Red is decided on the unrounded figure, so a drawdown a hair under the limit can print as
    // the limit and still be plain.
    view.rows.push_back({"回撤", cformat("%.2f%%", engine.DrawdownPct),
                         engine.DrawdownPct >= drawdownCriticalPct ? Tone::Red : Tone::Text});
    view.rows.push_back({"平仓 / 胜率",
                         cformat("%lld 笔 / %.1f%%", static_cast<long long>(engine.NTrades.value),
                                 pct(engine.WinRate)),
                         Tone::Text});
    view.rows.push_back({"持仓数", countText(engine.Positions), Tone::Text});
  }
  view.rows.push_back(
      {"Watchdog 心跳", heartbeatText(side->Watchdog ? &*side->Watchdog : nullptr, now), Tone::Text});
  view.rows.push_back({"磁盘占用", cformat("%.1f%%", side->DiskPct),
                       side->DiskPct >= diskRedPct ? Tone::Red : Tone::Text});
  view.rows.push_back(
      {"F2B 封禁", side->F2b ? countText(side->F2b->Total) : std::string("-"), Tone::Text});
  // Without freshness the whole row is left out, unlike the ban count above, which keeps its row
  // and shows "-".
  if (side->Fresh) {
    view.rows.push_back({"新闻 / 快照",
                         fmtAge(side->Fresh->NewsAgeS) + " / " + fmtAge(side->Fresh->SnapshotAgeS),
                         Tone::Text});
  }
  return view;
}

// Filtered leaves the switch for the shared return, so a value outside the enum reads as the
// blocking verdict and never as ready.
std::string_view Label(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::EntryReady: return "ENTRY READY";
    case GateVerdict::Wait: return "WAIT";
    case GateVerdict::Filtered: break;
  }
  return "FILTERED";
}

// Falls back to red for the same values that Label calls "FILTERED", which keeps text and colour
// in step.
Tone verdictTone(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::EntryReady: return Tone::Green;
    case GateVerdict::Wait: return Tone::Muted;
    case GateVerdict::Filtered: break;
  }
  return Tone::Red;
}

// The passes are tested before the direction, so "flat" with all three passes is still EntryReady.
// "Flat" with a failed pass is Filtered, since the match is case-sensitive.
GateVerdict gateVerdict(const api::NextLevel& level) {
  if (level.TrendPass && level.FundingPass && level.QualityPass) return GateVerdict::EntryReady;
  if (level.Direction == "flat") return GateVerdict::Wait;
  return GateVerdict::Filtered;
}

PositionRow positionRow(const api::Position& position) {
  SideText side = sideLabel(position.Side);
  // Each cell is text, tone, mono, bold, and its place must match its column in posCols. Moving
  // `side.text` out leaves `side.tone` untouched, so reading it afterwards is fine.
  return {{
      {position.Symbol, Tone::Text, true, true},
      {std::move(side.text), side.tone, false, true},
      {levLabel(position), Tone::Muted, true, false},
      {fmtPrice(position.Entry), Tone::Text, true, false},
      {fmtPrice(position.SL), Tone::Muted, true, false},
      {fmtPrice(position.TP), Tone::Muted, true, false},
      {cformat("%+.2f", position.Upnl), position.Upnl < 0 ? Tone::Red : Tone::Green, true, false},
  }};
}

PositionsView derivePositions(const api::PaperState* paper, std::string_view paperErr) {
  PositionsView view;
  if (paper == nullptr) {
    view.absent = absence(paperErr);
    return view;
  }
  const auto level = paper->Engine.NextLevs.find(std::string(gateSymbol));
  if (level != paper->Engine.NextLevs.end())
    view.gate = gateView(paper->Engine.StrategyVersion, level->second);
  // Rows keep the document's order; nothing is sorted here.
  view.rows.reserve(paper->Positions.size());
  for (const api::Position& position : paper->Positions) view.rows.push_back(positionRow(position));
  view.totals =
      cformat("权益 %.2f · 已实现 %+.2f · 平仓 %lld 笔 · 胜率 %.1f%%", paper->Account.Equity,
              paper->Account.Realized, static_cast<long long>(paper->Stats.NTrades.value),
              pct(paper->Stats.WinRate));
  view.floating = cformat("浮盈 %+.2f", paper->Account.Upnl);
  view.floatingTone = pnlTone(paper->Account.Upnl);
  return view;
}

ChartView deriveChart(const api::PaperState* paper, std::string_view paperErr) {
  ChartView view;
  // Set before the early return below, because a chart without points is the case that shows it.
  view.absence = absence(paperErr);
  std::span<const api::EquityPoint> points;
  if (paper) points = paper->EquityCurve;
  // One point makes no line, so it is treated like none. A missing document leaves the span empty
  // and takes the same way out.
  if (points.size() < 2) return view;
  // Keeps the newest end: of 5000 points, indexes 4640 to 4999. The range and the change below
  // then describe the plotted stretch, not the whole history.
  if (points.size() > maxPoints) points = points.last(maxPoints);
  // Starting from the first point rather than from zero keeps the low right when all values are
  // positive.
  double low = points[0][1], high = points[0][1];
  for (const api::EquityPoint& p : points) {
    low = std::min(low, p[1]);
    high = std::max(high, p[1]);
  }
  const double current = points.back()[1];
  // Measured from the first plotted point: values 100, 90, 130 give a change of +30.00, a high of
  // 130 and a low of 90.
  const double change = current - points.front()[1];
  view.points = points;
  view.low = low;
  view.high = high;
  view.current = cformat("%.2f", current);
  view.change = cformat("%+.2f", change);
  view.range = cformat("高 %.2f · 低 %.2f · %zu 点", high, low, points.size());
  view.changeTone = pnlTone(change);
  // A change that is not a number draws the curve red but its text green, as the two rules say.
  view.curveTone = change >= 0 ? Tone::Green : Tone::Red;
  return view;
}

ServerHealth deriveHealth(const AlertsView& alerts, std::chrono::system_clock::time_point stored) {
  ServerHealth health;
  if (alerts.alerts.empty()) {
    health.updated = "未获取";
    return health;
  }
  // The rules sort critical first, then warning, then ok.
  health.worst = alerts.alerts.front().Severity;
  health.updated = "已更新 " + clockText(stored);
  for (const OpsAlert& alert : alerts.alerts) {
    // The sort lets the first ok alert end the search. With one critical and three warnings, the
    // third warning is cut by the limit.
    if (alert.Severity == AlertSeverity::Ok || health.worstAlerts.size() == 3) break;
    health.worstAlerts.push_back(alert);
  }
  return health;
}

FrameView deriveView(const Snap& snap, std::chrono::system_clock::time_point now) {
  return deriveView(snap, WatchedOutcomes{}, now);
}

FrameView deriveView(const Snap& snap, const WatchedOutcomes& watched,
                     std::chrono::system_clock::time_point now) {
  const api::OpsData* ops = snap.ops.get();
  // A missing document and a document without this side both become null, so deriveEngine has one
  // absent case to handle.
  const api::OpsSide* local = ops && ops->Local ? &*ops->Local : nullptr;
  const api::OpsSide* peer = ops && ops->Peer ? &*ops->Peer : nullptr;
  FrameView view{
      .topBar = deriveTopBar(snap),
      .engines = {deriveEngine("本机", local, snap.opsErr, now),
                  deriveEngine("对端", peer, snap.opsErr, now)},
      .alerts = deriveAlerts(ops, snap.opsErr, now),
      .positions = derivePositions(snap.paper.get(), snap.paperErr),
      .chart = deriveChart(snap.paper.get(), snap.paperErr),
      .footerServer = serverURL(snap.srv),
  };
  for (std::size_t i = 0; i < watched.size(); ++i) {
    // Reuses the alerts already evaluated for the card instead of running the rules again for the
    // selected server.
    if (static_cast<std::int64_t>(i) == snap.srv) {
      view.topBar.health[i] = deriveHealth(view.alerts, snap.lastFetch);
    } else if (watched[i].version > 0) {
      // The rules run at the frame's `now`, not at the time of storing, so a badge can worsen as a
      // heartbeat ages without a new fetch. The outcome may hold an error and no document; the
      // null pointer is passed on.
      view.topBar.health[i] =
          deriveHealth(deriveAlerts(watched[i].ops.get(), watched[i].opsErr, now), watched[i].stored);
    } else {
      // An empty list gives a badge without a severity and the text "未获取"; the time passed is not
      // read.
      view.topBar.health[i] = deriveHealth(AlertsView{}, {});
    }
  }
  return view;
}

}  // namespace korvane::ui
