// The frame's view model: the decisions the cards used to take while laying out — counts, red
// flags, the gate verdict, the chart's span and change, the footer's server — as tables of
// cases over hand-made documents, with no layout.
#include "ui/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/servers.h"
#include "theme/theme.h"
#include "ui/cards.h"

namespace korvane::ui {
namespace {

using Clock = std::chrono::system_clock;
// One fixed instant stands in for the system clock, so ages and time texts come out the same on
// every run. The heartbeat cases repeat the same number of seconds as a double, so the two values
// have to change together.
const Clock::time_point kNow{std::chrono::seconds(1'700'000'000)};
// Every ordered comparison with this value is false, so it exposes how a rule is written: "below
// 0" and "not at least 0" agree on ordinary numbers and part ways here.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The baseline that raises no alert in these tests. The default-constructed engine matters,
// because a side without one already counts as a warning. It is returned by value, so each case
// edits its own copy.
api::OpsSide healthySide() {
  api::OpsSide side;
  side.Host = "node-a";
  side.Engine = api::Engine{};
  return side;
}

// Returns the first row's text as a copy, so a caller may pass a temporary view. A missing key
// records a failure without stopping the test, and the empty result only lets the remaining checks
// run.
std::string valueOf(const EngineView& view, std::string_view key) {
  for (const KeyValue& row : view.rows)
    if (row.key == key) return row.value;
  ADD_FAILURE() << "no row " << key;
  return {};
}

// The fallback tone is also one that cases expect, so the recorded failure, not the returned
// value, is what makes a missing row show up.
Tone toneOf(const EngineView& view, std::string_view key) {
  for (const KeyValue& row : view.rows)
    if (row.key == key) return row.tone;
  ADD_FAILURE() << "no row " << key;
  return Tone::Text;
}

TEST(AlertsView, CountsEachSeverity) {
  api::OpsSide noEngine;  // engine-missing: a warning
  noEngine.Host = "node-b";
  api::OpsSide halted = healthySide();
  halted.Engine->Halted.value = true;
  halted.Engine->DrawdownPct = 25;
  halted.DiskPct = 95;  // three criticals on this side
  api::OpsSide warningDisk = noEngine;
  warningDisk.DiskPct = 85;  // and a second warning
  struct Case {
    const char* name;
    std::optional<api::OpsSide> local, peer;
    bool document;
    std::string opsErr;
    std::size_t total;
    int critical, warning, ok;
  };
  // In each row the total is the sum of the three counts, as in 5 = 3 + 2 + 0. A clean document
  // still yields one alert, the all-clear, so its total is 1 and not 0. In the last row the fetch
  // error supplies the critical and the peer's missing engine the warning.
  const Case cases[] = {
      {"nothing yet: the waiting line", {}, {}, false, "", 0, 0, 0, 0},
      {"blank error text: still waiting", {}, {}, false, " \t", 0, 0, 0, 0},
      {"offline before any document", {}, {}, false, "HTTP 502", 1, 1, 0, 0},
      {"all clear", healthySide(), healthySide(), true, "", 1, 0, 0, 1},
      {"three criticals and two warnings", halted, warningDisk, true, "", 5, 3, 2, 0},
      {"offline over an older document: no all-clear", healthySide(), noEngine, true, "timeout",
       2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api::OpsData ops;
    ops.Local = c.local;
    ops.Peer = c.peer;
    // Without a document the pointer is null, which is a different input from a document whose two
    // sides are both empty.
    const AlertsView view = deriveAlerts(c.document ? &ops : nullptr, c.opsErr, kNow);
    EXPECT_EQ(view.alerts.size(), c.total);
    EXPECT_EQ(view.critical, c.critical);
    EXPECT_EQ(view.warning, c.warning);
    EXPECT_EQ(view.ok, c.ok);
    // The list is the rules' own, in their order.
    EXPECT_EQ(view.alerts, evaluateOpsAlerts(c.document ? &ops : nullptr, c.opsErr, kNow));
  }
}

TEST(EngineView, RedFlagsAtTheirThresholds) {
  struct Case {
    double drawdown, disk, upnl;
    Tone drawdownTone, diskTone, upnlTone;
  };
  // The drawdown limit of 20 and the disk limit of 85 are inclusive: the exact values turn red,
  // while 19.99 and 84.9 keep the plain text tone. An unrealised result of exactly 0 counts as
  // green, and -0.01 is enough for red.
  const Case cases[] = {
      {20, 85, 0, Tone::Red, Tone::Red, Tone::Green},
      {19.99, 84.9, -0.01, Tone::Text, Tone::Text, Tone::Red},
      {35, 99, 12, Tone::Red, Tone::Red, Tone::Green},
      // Not a number is never past a threshold and never a loss.
      {nan, nan, nan, Tone::Text, Tone::Text, Tone::Green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drawdown << " / " << c.disk << " / " << c.upnl);
    api::OpsSide side = healthySide();
    side.Engine->DrawdownPct = c.drawdown;
    side.Engine->Upnl = c.upnl;
    side.DiskPct = c.disk;
    const EngineView view = deriveEngine("本机", &side, "", kNow);
    EXPECT_EQ(toneOf(view, "回撤"), c.drawdownTone);
    EXPECT_EQ(toneOf(view, "磁盘占用"), c.diskTone);
    // This tone is a field of the view itself and not of a keyed row, so it is read directly.
    EXPECT_EQ(view.upnlTone, c.upnlTone);
  }
}

TEST(EngineView, ModeHostRowsAndPlaceholder) {
  const auto withEngine = [](bool halted, bool automatic) {
    api::OpsSide side = healthySide();
    side.Engine->Halted.value = halted;
    side.Engine->Auto.value = automatic;
    return side;
  };
  // The sides need names because deriveEngine takes a pointer. The first has both flags set and
  // must still come out as Halted, so a halt outranks automatic mode.
  const api::OpsSide haltedAuto = withEngine(true, true), automatic = withEngine(false, true),
                      manual = withEngine(false, false);
  EXPECT_EQ(deriveEngine("本机", &haltedAuto, "", kNow).mode, EngineMode::Halted);
  EXPECT_EQ(deriveEngine("本机", &automatic, "", kNow).mode, EngineMode::Auto);
  EXPECT_EQ(deriveEngine("本机", &manual, "", kNow).mode, EngineMode::Manual);

  // Without an engine: no mode, no figures, only the rows every side has; "?" for no host.
  api::OpsSide bare;
  // Ages are cut to whole units: 61 s becomes "1m" with the odd second dropped, and 3600 s becomes
  // "1h00m" with the minutes padded to two digits.
  bare.Fresh = api::Freshness{.NewsAgeS = 61, .SnapshotAgeS = 3600};
  const EngineView view = deriveEngine("对端", &bare, "", kNow);
  EXPECT_FALSE(view.absent);
  EXPECT_EQ(view.title, "对端");
  EXPECT_EQ(view.host, "?");
  EXPECT_EQ(view.mode, EngineMode::None);
  // Comparing the whole key list pins the order as well as the presence of the rows, so an
  // engine-only row such as the drawdown slipping in for a bare side would fail too.
  std::vector<std::string_view> keys;
  for (const KeyValue& row : view.rows) keys.push_back(row.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"Watchdog 心跳", "磁盘占用", "F2B 封禁",
                                                 "新闻 / 快照"}));
  // With no watchdog and no ban data on the side, the rows stay in place and show a dash, so the
  // card keeps its shape.
  EXPECT_EQ(valueOf(view, "Watchdog 心跳"), "-");
  EXPECT_EQ(valueOf(view, "F2B 封禁"), "-");
  EXPECT_EQ(valueOf(view, "新闻 / 快照"), "1m / 1h00m");

  // A missing side: waiting, or failed once the ops fetch failed.
  EXPECT_EQ(deriveEngine("本机", nullptr, "", kNow).absent, Absence::Waiting);
  EXPECT_EQ(deriveEngine("本机", nullptr, "refused", kNow).absent, Absence::Failed);
}

TEST(EngineView, HeartbeatAgeAtTheFramesTime) {
  struct Case {
    double t;
    int actions;
    const char* text;
  };
  const double now = 1'700'000'000;
  // A stamp of zero or below means no heartbeat, and the dash then also hides the two actions of
  // the second row. The millisecond row is first scaled back to seconds: an age of 3661 s is 1 h,
  // 1 min and 1 s, shown as "1h01m". The action count is appended only when it is above zero, so
  // the 42 s row ends without it.
  const Case cases[] = {
      {0, 0, "-"},
      {-5, 2, "-"},
      {now - 42, 0, "42s"},
      {(now - 3661) * 1000, 3, "1h01m · 动作 3"},  // milliseconds above 10^12
      {now + 100, 0, "0s"},                      // a stamp in the future
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    api::OpsSide side = healthySide();
    side.Watchdog = api::Watchdog{};
    side.Watchdog->T = c.t;
    // Only the number of entries matters to the expected text; the same placeholder is repeated
    // for each one.
    side.Watchdog->Actions.assign(static_cast<std::size_t>(c.actions), "{}");
    EXPECT_EQ(valueOf(deriveEngine("本机", &side, "", kNow), "Watchdog 心跳"), c.text);
  }
}

TEST(GateView, VerdictAndBlockedLine) {
  struct Case {
    bool trend, funding, quality;
    const char* direction;
    const char* reason;
    GateVerdict verdict;
    const char* blocked;
  };
  // With all three gates passed the verdict is EntryReady for "flat" and "long" alike. Among the
  // rows with a failed gate, the one spelled exactly "flat" expects Wait, while "FLAT" and " flat"
  // expect Filtered. The reason is shown for Filtered alone, and an empty reason leaves the line
  // empty instead of a bare "blocked: ".
  const Case cases[] = {
      {true, true, true, "flat", "ignored", GateVerdict::EntryReady, ""},
      {true, true, true, "long", "", GateVerdict::EntryReady, ""},
      {true, false, true, "flat", "funding", GateVerdict::Wait, ""},
      {false, false, false, "FLAT", "trend down", GateVerdict::Filtered, "blocked: trend down"},
      {false, true, true, " flat", "", GateVerdict::Filtered, ""},
      {true, true, false, "short", "quality", GateVerdict::Filtered, "blocked: quality"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.trend << c.funding << c.quality);
    api::PaperState paper;
    // The subscript creates the entry and the reference edits it in place, so the assignments
    // below reach the document that is passed on.
    api::NextLevel& level = paper.Engine.NextLevs["BTCUSDT"];
    level.TrendPass.value = c.trend;
    level.FundingPass.value = c.funding;
    level.QualityPass.value = c.quality;
    level.Direction = c.direction;
    level.GateReason = c.reason;
    const PositionsView view = derivePositions(&paper, "");
    // A fatal check, because the next lines dereference the gate.
    ASSERT_TRUE(view.gate);
    EXPECT_EQ(view.gate->verdict, c.verdict);
    EXPECT_EQ(view.gate->blocked, c.blocked);
  }
  EXPECT_EQ(Label(GateVerdict::EntryReady), "ENTRY READY");
  EXPECT_EQ(verdictTone(GateVerdict::EntryReady), Tone::Green);
  EXPECT_EQ(Label(GateVerdict::Wait), "WAIT");
  EXPECT_EQ(verdictTone(GateVerdict::Wait), Tone::Muted);
  EXPECT_EQ(Label(GateVerdict::Filtered), "FILTERED");
  EXPECT_EQ(verdictTone(GateVerdict::Filtered), Tone::Red);
}

TEST(PositionsView, DocumentGateRowsAndSummary) {
  EXPECT_EQ(derivePositions(nullptr, "").absent, Absence::Waiting);
  EXPECT_EQ(derivePositions(nullptr, "paper: timeout").absent, Absence::Failed);

  api::PaperState paper;
  paper.Engine.NextLevs["btcusdt"] = {};  // only the exact key counts
  paper.Account = {.Equity = 10234.5, .Upnl = -3.2, .Realized = 12};
  paper.Stats.NTrades.value = 15;
  paper.Stats.WinRate = 0.6;
  api::Position position;
  // The side's text has stray spaces and mixed case and must still be recognised as a buy. The
  // zero result below gets a plus sign and the green tone, the same treatment of zero as on the
  // engine card.
  position.Symbol = "BTCUSDT";
  position.Side = " Buy ";
  position.Entry = 123.4567;
  position.Upnl = 0;
  paper.Positions = {position};
  // A document is shown whatever the last error says.
  const PositionsView view = derivePositions(&paper, "paper: timeout");
  EXPECT_FALSE(view.absent);
  EXPECT_FALSE(view.gate);
  // Fatal, since the checks below index the first row.
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0][1].text, "多");
  EXPECT_EQ(view.rows[0][1].tone, Tone::Green);
  EXPECT_EQ(view.rows[0][3].text, "123.457");
  EXPECT_EQ(view.rows[0][6].text, "+0.00");
  EXPECT_EQ(view.rows[0][6].tone, Tone::Green);
  // The equity is printed without a sign and the realised result with one; the win rate is stored
  // as a fraction, so 0.6 reads 60.0%. The floating result is kept apart from this line because it
  // carries its own tone.
  EXPECT_EQ(view.totals, "权益 10234.50 · 已实现 +12.00 · 平仓 15 笔 · 胜率 60.0%");
  EXPECT_EQ(view.floating, "浮盈 -3.20");
  EXPECT_EQ(view.floatingTone, Tone::Red);
}

TEST(ChartView, SpanChangeAndTones) {
  // Points lie 60 s apart. The document comes back as a shared pointer because the view's points
  // refer to its storage, so it has to outlive the view.
  const auto curve = [](std::vector<double> values) {
    auto paper = std::make_shared<api::PaperState>();
    for (std::size_t i = 0; i < values.size(); ++i)
      paper->EquityCurve.push_back({1.7e9 + 60.0 * static_cast<double>(i), values[i]});
    return paper;
  };
  struct Case {
    const char* name;
    std::vector<double> values;
    std::size_t plotted;
    const char *current, *change, *range;
    Tone changeTone, curveTone;
  };
  // The values run from 1000 to 1499. Keeping the last 360 skips 140 points, so the span starts at
  // 1140 and the change is 1499 - 1140 = 359; measured from the very first point it would be 499.
  std::vector<double> long500(500);
  for (std::size_t i = 0; i < long500.size(); ++i) long500[i] = 1000 + static_cast<double>(i);
  // The change is the last plotted value minus the first, not a distance from the low: 110 - 100
  // gives +10.00 although the curve dipped to 90. Null texts in the last row mean the texts are
  // not checked there, only the tones.
  const Case cases[] = {
      {"rising", {100, 90, 110}, 3, "110.00", "+10.00", "高 110.00 · 低 90.00 · 3 点",
       Tone::Green, Tone::Green},
      {"falling", {100, 90, 95, 80}, 4, "80.00", "-20.00", "高 100.00 · 低 80.00 · 4 点",
       Tone::Red, Tone::Red},
      {"flat", {50, 50}, 2, "50.00", "+0.00", "高 50.00 · 低 50.00 · 2 点", Tone::Green,
       Tone::Green},
      // The last 360 of 500: the change is measured from the 141st point.
      {"long history", long500, 360, "1499.00", "+359.00", "高 1499.00 · 低 1140.00 · 360 点",
       Tone::Green, Tone::Green},
      // Not a number: the curve's rule (not at least 0) and the text's (not below 0) differ.
      {"not a number", {nan, 5}, 2, nullptr, nullptr, nullptr, Tone::Green, Tone::Red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto paper = curve(c.values);
    const ChartView view = deriveChart(paper.get(), "");
    ASSERT_EQ(view.points.size(), c.plotted);
    // Comparing addresses shows that the view starts inside the document's own array, 140 points
    // in for the long history and at its beginning for the other cases.
    EXPECT_EQ(view.points.data(), paper->EquityCurve.data() + (c.values.size() - c.plotted))
        << "the latest points, not a copy";
    if (c.current != nullptr) {
      EXPECT_EQ(view.current, c.current);
      EXPECT_EQ(view.change, c.change);
      EXPECT_EQ(view.range, c.range);
    }
    EXPECT_EQ(view.changeTone, c.changeTone);
    EXPECT_EQ(view.curveTone, c.curveTone);
  }

  // Fewer than two points: no curve, and the absence follows the error text.
  EXPECT_TRUE(deriveChart(nullptr, "").points.empty());
  EXPECT_EQ(deriveChart(nullptr, "").absence, Absence::Waiting);
  // The document exists here but cannot form a line, so the error text still decides the absence.
  // The positions card differs: there a document wins over the error.
  const auto one = curve({10});
  EXPECT_TRUE(deriveChart(one.get(), "x").points.empty());
  EXPECT_EQ(deriveChart(one.get(), "x").absence, Absence::Failed);
}

TEST(FrameView, FooterAndTopBarFollowTheSelectedServer) {
  for (std::int64_t srv = 0; srv < 3; ++srv) {
    Snap snap;
    snap.srv = srv;
    // Both errors are set and neither document is, so the view has nothing older to fall back on.
    snap.opsErr = "refused";
    snap.paperErr = "refused";
    const FrameView view = deriveView(snap, kNow);
    EXPECT_EQ(view.footerServer, servers[static_cast<std::size_t>(srv)].baseURL);
    EXPECT_EQ(view.topBar.selected, srv);
    EXPECT_EQ(view.topBar.status, std::string(servers[static_cast<std::size_t>(srv)].label) + " 不可达");
    EXPECT_EQ(view.topBar.statusTone, Tone::Red);
    EXPECT_EQ(view.topBar.serverLabels[static_cast<std::size_t>(srv)],
              servers[static_cast<std::size_t>(srv)].label);
    // Both sides failed, the alerts hold the offline alert, the cards their failed states.
    EXPECT_EQ(view.engines[0].absent, Absence::Failed);
    EXPECT_EQ(view.engines[1].title, "对端");
    // One failed fetch gives a single offline alert, not one for each of the two missing sides.
    EXPECT_EQ(view.alerts.critical, 1);
    EXPECT_EQ(view.positions.absent, Absence::Failed);
    EXPECT_EQ(view.chart.absence, Absence::Failed);
  }
}

// The badge's colour and the card's rows, from one server's latest ops outcome: the same for the
// selected server (from its Snap) and a watched one (from the watch's outcome).
TEST(ServerHealth, BadgeColourFromTheWorstAlert) {
  api::OpsSide warning = healthySide();
  warning.DiskPct = 85;
  api::OpsSide critical = healthySide();
  critical.Engine->Halted.value = true;
  critical.DiskPct = 95;
  critical.Engine->DrawdownPct = 25;  // three criticals on one side, and a warning below
  api::OpsSide watchdogWarning = critical;
  watchdogWarning.DiskPct = 85;
  // The sides are moved into a shared document, so the Snap and the watched outcome of one case
  // can hold the same one.
  const auto doc = [](api::OpsSide local, api::OpsSide peer) {
    auto ops = std::make_shared<api::OpsData>();
    ops->Local = std::move(local);
    ops->Peer = std::move(peer);
    return api::OpsDoc(std::move(ops));
  };
  struct Case {
    const char* name;
    api::OpsDoc ops;
    std::string opsErr;
    std::optional<AlertSeverity> worst;
    std::vector<std::string> rows;  // "code@scope" of the card's rows
  };
  // An empty worst severity means nothing is known yet, which is distinct from Ok. An all-clear
  // adds no row. In the fourth case the local side's three criticals fill the card, so the peer's
  // disk warning is dropped; with a fetch error there is room for both rows, the offline one
  // first.
  const Case cases[] = {
      {"nothing stored", nullptr, "", std::nullopt, {}},
      {"all ok", doc(healthySide(), healthySide()), "", AlertSeverity::Ok, {}},
      {"a warning", doc(healthySide(), warning), "", AlertSeverity::Warning, {"disk-warning@对端"}},
      {"a critical, at most three rows",
       doc(critical, warning), "", AlertSeverity::Critical,
       {"disk-critical@本机", "drawdown-critical@本机", "engine-halted@本机"}},
      {"an ops error", nullptr, "HTTP 500", AlertSeverity::Critical, {"ops-offline@数据源"}},
      {"an ops error beside the last document", doc(healthySide(), warning), "timeout",
       AlertSeverity::Critical, {"ops-offline@数据源", "disk-warning@对端"}},
  };
  const Clock::time_point stored = kNow - std::chrono::seconds(5);
  const theme::themeSpec& palette = *theme::findPalette(theme::ThemeChoice::Sky);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An error text alone counts as an outcome. When neither is present, the fetch time and the
    // watched entry are left unset, which is what the "未获取" text depends on.
    const bool held = c.ops != nullptr || !c.opsErr.empty();
    Snap snap;
    snap.srv = 0;
    snap.ops = c.ops;
    snap.opsErr = c.opsErr;
    if (held) snap.lastFetch = stored;
    WatchedOutcomes watched;
    // Server 1 gets the same document, error and time as the selected server 0, so the loop below
    // can demand identical results from the two routes.
    if (held) watched[1] = OpsOutcome{c.ops, c.opsErr, stored, 1};
    const FrameView view = deriveView(snap, watched, kNow);
    for (std::size_t server : {0u, 1u}) {
      const ServerHealth& health = view.topBar.health[server];
      EXPECT_EQ(health.worst, c.worst) << "server " << server;
      std::vector<std::string> rows;
      for (const OpsAlert& a : health.worstAlerts) rows.push_back(a.Code + "@" + a.Scope);
      EXPECT_EQ(rows, c.rows) << "server " << server;
      const std::string updated = health.updated;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and leaves the time after the prefix unpinned.
      EXPECT_EQ(updated.rfind(held ? "已更新 " : "未获取", 0), 0u) << updated;
    }
    if (c.worst) {
      // Critical and Ok take their colour from the palette, while the warning is a fixed colour
      // that does not come from it.
      const Color want = *c.worst == AlertSeverity::Critical ? palette.red
                         : *c.worst == AlertSeverity::Warning ? Color::hex(0xB57700FF)
                                                              : palette.green;
      EXPECT_EQ(alertColor(palette, *c.worst), want);
    }
    EXPECT_FALSE(view.topBar.health[2].worst) << "nothing stored for server 2";
  }
}

}  // namespace
}  // namespace korvane::ui
