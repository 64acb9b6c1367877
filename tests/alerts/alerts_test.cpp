/*
 * Checks the ops alert rules, the severity labels and the heartbeat age against a fixed clock, so
 * results do not depend on when the tests run. The usual pattern is to build a document on which
 * no rule fires, change a few measures and compare the evaluated alerts, whole or by code, with a
 * list written out in its expected order. Single-host rules sit in one table that is run against
 * each host in turn. Other tests cover what a single host cannot show: the error text, missing
 * nodes and the sort order across hosts. Documents are built afresh in each test, so tests can run
 * in any order.
 */
#include "alerts/alerts.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace korvane {

// Lets failures show whole alerts.
void PrintTo(const OpsAlert& a, std::ostream* os) {
  *os << Label(a.Severity) << '|' << a.Code << '|' << a.Scope << '|' << a.Title << '|' << a.Detail;
}

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// The same moment as kNow, as a number for computing stamps. The two must stay equal, or each
// heartbeat age in the table shifts by the difference.
constexpr double kNowSeconds = 1'700'000'000;
const Clock::time_point kNow{seconds(1'700'000'000)};

// A host on which every measure sits comfortably inside its thresholds.
api::OpsSide healthySide() {
  // The engine has to be present, because a missing one raises a warning of its own. The measures
  // stay below the first limits the table tests: drawdown 3.5 under 12, heartbeat 30 s under 180,
  // disk 41 under 80. Both freshness ages lie under 120 s, the tighter of the two freshness
  // limits.
  api::OpsSide side;
  side.Host = "node-a";
  side.Engine = api::Engine{};
  side.Engine->DrawdownPct = 3.5;
  side.Watchdog = api::Watchdog{};
  side.Watchdog->T = kNowSeconds - 30;
  side.Watchdog->APIOK = api::FlexBool{true};
  side.DiskPct = 41;
  side.Fresh = api::Freshness{60, 10};
  return side;
}

// Both hosts are filled in because an absent one raises "node-missing", which would add a row to
// every expectation.
api::OpsData healthyOps() {
  api::OpsData ops;
  ops.Local = healthySide();
  ops.Peer = healthySide();
  return ops;
}

// For tests about which alerts appear and in what order; scopes and texts are not compared. The
// order of the evaluation is kept.
std::vector<std::string> codes(const std::vector<OpsAlert>& alerts) {
  std::vector<std::string> out;
  for (const auto& a : alerts) out.push_back(a.Code);
  return out;
}

// The single row expected when nothing fires. Its scope stands for both hosts, so it stays the
// same whichever host a case changed.
const OpsAlert kAllHealthy{AlertSeverity::Ok, "all-healthy", "双引擎", "运行状态正常",
                           "数据、磁盘、回撤与看门狗均在阈值内"};

TEST(AlertLabel, NamesEverySeverityAndFallsBackToOk) {
  // 3, -1 and 99 name none of the three severities, so these rows reach the fallback.
  const std::pair<int, std::string_view> table[] = {
      {0, "严重"}, {1, "警告"}, {2, "正常"}, {3, "正常"}, {-1, "正常"}, {99, "正常"},
  };
  for (const auto& [value, label] : table) {
    EXPECT_EQ(Label(static_cast<AlertSeverity>(value)), label) << value;
  }
}

// One side rule at a time: the case changes one healthy host; the alerts it must add (for that
// host's scope) are listed in sorted order. Every case runs once for each host, so a rule that
// reads the wrong side or writes the wrong scope fails.
struct SideCase {
  // Shown with the scope when a case fails, so it should say which side of a limit is tested.
  const char* name;
  // Runs once per host, each time on a fresh healthy side, so it must not carry anything over from
  // one call to the next. It may rely on the engine, watchdog and freshness being set.
  std::function<void(api::OpsSide&)> change;
  // severity, code, title, detail; empty means the document stays all-healthy
  std::vector<std::tuple<AlertSeverity, std::string, std::string, std::string>> expected;
};

constexpr auto kCritical = AlertSeverity::Critical;
constexpr auto kWarning = AlertSeverity::Warning;

const std::vector<SideCase>& sideCases() {
  // Rules judge the raw measure and only the text is rounded. A heartbeat 599.5 s old is therefore
  // still a warning although its detail reads 600s, and a disk at 89.96 warns while showing 90.0%.
  static const std::vector<SideCase> cases = {
      {"halted", [](auto& s) { s.Engine->Halted = api::FlexBool{true}; },
       {{kCritical, "engine-halted", "策略已熔断", "自动策略处于 HALTED 状态"}}},
      {"drawdown just below warning", [](auto& s) { s.Engine->DrawdownPct = 11.99; }, {}},
      {"drawdown at warning", [](auto& s) { s.Engine->DrawdownPct = 12; },
       {{kWarning, "drawdown-warning", "回撤超过 12%", "当前回撤 12.00%"}}},
      {"drawdown just below critical", [](auto& s) { s.Engine->DrawdownPct = 19.999; },
       {{kWarning, "drawdown-warning", "回撤超过 12%", "当前回撤 20.00%"}}},
      {"drawdown at critical, no warning beside it", [](auto& s) { s.Engine->DrawdownPct = 20; },
       {{kCritical, "drawdown-critical", "回撤超过 20%", "当前回撤 20.00%"}}},
      {"drawdown rounds the binary value", [](auto& s) { s.Engine->DrawdownPct = 23.456; },
       {{kCritical, "drawdown-critical", "回撤超过 20%", "当前回撤 23.46%"}}},
      // 12.045 is stored just below ...45 and 12.125 exactly on the tie (rounded to even).
      {"drawdown stored below the half", [](auto& s) { s.Engine->DrawdownPct = 12.045; },
       {{kWarning, "drawdown-warning", "回撤超过 12%", "当前回撤 12.04%"}}},
      {"drawdown exact tie", [](auto& s) { s.Engine->DrawdownPct = 12.125; },
       {{kWarning, "drawdown-warning", "回撤超过 12%", "当前回撤 12.12%"}}},
      {"halted with critical drawdown", [](auto& s) {
         // Neither alert hides the other. Both are critical on one host, so the code decides the
         // order, "drawdown-critical" before "engine-halted".
         s.Engine->Halted = api::FlexBool{true};
         s.Engine->DrawdownPct = 31;
       },
       {{kCritical, "drawdown-critical", "回撤超过 20%", "当前回撤 31.00%"},
        {kCritical, "engine-halted", "策略已熔断", "自动策略处于 HALTED 状态"}}},
      {"engine missing", [](auto& s) { s.Engine.reset(); },
       {{kWarning, "engine-missing", "引擎摘要缺失", "暂时无法评估账户风险"}}},
      {"engine and watchdog missing", [](auto& s) {
         // Only the engine adds a row: a missing watchdog is not reported, with or without an
         // engine.
         s.Engine.reset();
         s.Watchdog.reset();
       },
       {{kWarning, "engine-missing", "引擎摘要缺失", "暂时无法评估账户风险"}}},
      {"api probe failed", [](auto& s) { s.Watchdog->APIOK = api::FlexBool{false}; },
       {{kCritical, "watchdog-api", "看门狗探测失败", "API 健康检查未通过"}}},
      {"api verdict absent", [](auto& s) { s.Watchdog->APIOK.reset(); }, {}},
      {"heartbeat just below stale", [](auto& s) { s.Watchdog->T = kNowSeconds - 179; }, {}},
      {"heartbeat at stale", [](auto& s) { s.Watchdog->T = kNowSeconds - 180; },
       {{kWarning, "watchdog-stale", "看门狗心跳陈旧", "已 180s 未更新"}}},
      {"heartbeat just below interrupted", [](auto& s) { s.Watchdog->T = kNowSeconds - 599.5; },
       {{kWarning, "watchdog-stale", "看门狗心跳陈旧", "已 600s 未更新"}}},
      {"heartbeat at interrupted", [](auto& s) { s.Watchdog->T = kNowSeconds - 600; },
       {{kCritical, "watchdog-stale-critical", "看门狗心跳中断", "已 600s 未更新"}}},
      {"heartbeat in milliseconds", [](auto& s) { s.Watchdog->T = (kNowSeconds - 3600) * 1000; },
       {{kCritical, "watchdog-stale-critical", "看门狗心跳中断", "已 3600s 未更新"}}},
      {"heartbeat unknown", [](auto& s) { s.Watchdog->T = 0; }, {}},
      {"heartbeat negative", [](auto& s) { s.Watchdog->T = -5000; }, {}},
      {"heartbeat in the future", [](auto& s) { s.Watchdog->T = kNowSeconds + 4000; }, {}},
      {"stale heartbeat and failed probe", [](auto& s) {
         // The probe's verdict and the heartbeat's age are judged independently, so one watchdog
         // can give two alerts.
         s.Watchdog->T = kNowSeconds - 200;
         s.Watchdog->APIOK = api::FlexBool{false};
       },
       {{kCritical, "watchdog-api", "看门狗探测失败", "API 健康检查未通过"},
        {kWarning, "watchdog-stale", "看门狗心跳陈旧", "已 200s 未更新"}}},
      {"disk missing", [](auto& s) { s.DiskPct = 0; }, {}},
      {"disk just below warning", [](auto& s) { s.DiskPct = 79.99; }, {}},
      {"disk at warning", [](auto& s) { s.DiskPct = 80; },
       {{kWarning, "disk-warning", "磁盘占用偏高", "已使用 80.0%"}}},
      {"disk exact tie rounds to even", [](auto& s) { s.DiskPct = 80.25; },
       {{kWarning, "disk-warning", "磁盘占用偏高", "已使用 80.2%"}}},
      {"disk stored below the half", [](auto& s) { s.DiskPct = 80.35; },
       {{kWarning, "disk-warning", "磁盘占用偏高", "已使用 80.3%"}}},
      {"disk below critical shown rounded up", [](auto& s) { s.DiskPct = 89.96; },
       {{kWarning, "disk-warning", "磁盘占用偏高", "已使用 90.0%"}}},
      {"disk at critical", [](auto& s) { s.DiskPct = 90; },
       {{kCritical, "disk-critical", "磁盘空间紧张", "已使用 90.0%"}}},
      {"snapshot just below stale", [](auto& s) { s.Fresh->SnapshotAgeS = 119.9; }, {}},
      {"snapshot at stale", [](auto& s) { s.Fresh->SnapshotAgeS = 120; },
       {{kWarning, "snapshot-stale", "行情快照陈旧", "最新快照已 120s"}}},
      {"snapshot half second ties to even", [](auto& s) { s.Fresh->SnapshotAgeS = 120.5; },
       {{kWarning, "snapshot-stale", "行情快照陈旧", "最新快照已 120s"}}},
      {"snapshot half second ties to even upward", [](auto& s) { s.Fresh->SnapshotAgeS = 121.5; },
       {{kWarning, "snapshot-stale", "行情快照陈旧", "最新快照已 122s"}}},
      {"snapshot just below interrupted", [](auto& s) { s.Fresh->SnapshotAgeS = 299.9; },
       {{kWarning, "snapshot-stale", "行情快照陈旧", "最新快照已 300s"}}},
      {"snapshot at interrupted", [](auto& s) { s.Fresh->SnapshotAgeS = 300; },
       {{kCritical, "snapshot-critical", "行情快照中断", "最新快照已 300s"}}},
      {"news just below stale", [](auto& s) { s.Fresh->NewsAgeS = 899.99; }, {}},
      {"news at stale", [](auto& s) { s.Fresh->NewsAgeS = 900; },
       {{kWarning, "news-stale", "消息流陈旧", "最新消息已 900s"}}},
      {"news just below interrupted", [](auto& s) { s.Fresh->NewsAgeS = 3599.4; },
       {{kWarning, "news-stale", "消息流陈旧", "最新消息已 3599s"}}},
      {"news at interrupted", [](auto& s) { s.Fresh->NewsAgeS = 3600; },
       {{kCritical, "news-critical", "消息流中断", "最新消息已 3600s"}}},
      {"freshness absent adds nothing", [](auto& s) { s.Fresh.reset(); }, {}},
      {"stale snapshot and stale news", [](auto& s) {
         // Severity outranks the code here: "snapshot-critical" comes first although "news-stale"
         // is the smaller string.
         s.Fresh->SnapshotAgeS = 500;
         s.Fresh->NewsAgeS = 1000;
       },
       {{kCritical, "snapshot-critical", "行情快照中断", "最新快照已 500s"},
        {kWarning, "news-stale", "消息流陈旧", "最新消息已 1000s"}}},
  };
  return cases;
}

TEST(OpsAlertRules, EachSideRuleAtAndBelowItsThresholds) {
  for (const auto& c : sideCases()) {
    // These texts pick the side to change and also serve as the expected scope, so they must match
    // the rules' own scope names byte for byte.
    for (const std::string scope : {"本机", "对端"}) {
      SCOPED_TRACE(std::string(c.name) + " on " + scope);
      api::OpsData ops = healthyOps();
      // A reference into `ops`, so the change below reaches the document that is evaluated; the
      // other host stays healthy.
      auto& side = scope == "本机" ? ops.Local : ops.Peer;
      c.change(*side);

      std::vector<OpsAlert> want;
      for (const auto& [severity, code, title, detail] : c.expected) {
        want.push_back(OpsAlert{severity, code, scope, title, detail});
      }
      // No expected alerts does not mean an empty result: a healthy document must give exactly
      // this one row.
      if (want.empty()) want.push_back(kAllHealthy);

      // Comparing whole vectors also catches an extra alert, a wrong order and a differing text.
      EXPECT_EQ(evaluateOpsAlerts(&ops, "", kNow), want);
    }
  }
}

TEST(OpsAlertRules, DetailPrintsHugeMeasuresInFull) {
  api::OpsData ops = healthyOps();
  // 1e70 has 71 digits before the decimal point, so a detail cut to a small fixed buffer would
  // show up here.
  ops.Local->DiskPct = 1e70;
  auto alerts = evaluateOpsAlerts(&ops, "", kNow);
  ASSERT_EQ(alerts.size(), 1u);
  // Large enough for the whole text: ten bytes of prefix in UTF-8, 71 digits, ".0", the percent
  // sign and the closing null make 85.
  char expected[128];
  std::snprintf(expected, sizeof expected, "已使用 %.1f%%", 1e70);
  EXPECT_EQ(alerts[0].Detail, expected);
  EXPECT_GT(alerts[0].Detail.size(), 70u);
}

// `now` is cut to whole seconds before the subtraction, but a fraction in the stamp is kept:
// 1000.9 becomes 1000, less 820.5 is 179.5. Stamps above 10^12 are divided by 1000 first, and a
// stamp later than `now` gives 0 rather than a negative age.
TEST(WatchdogAge, SecondsMillisecondsFutureAndDroppedFraction) {
  struct Case {
    double T;
    Clock::time_point now;
    double age;
  };
  const Case table[] = {
      {820.5, Clock::time_point(milliseconds(1'000'900)), 179.5},  // now's .9 is dropped
      {820, Clock::time_point(milliseconds(1'000'900)), 180},
      {820, Clock::time_point(milliseconds(1'000'000)), 180},
      {1'700'000'000'000, Clock::time_point(seconds(1'700'000'100)), 100},  // milliseconds
      {1'700'000'000'500, Clock::time_point(seconds(1'700'000'100)), 99.5},
      // Exactly 10^12 is still seconds: far in the future, so no age.
      {1'000'000'000'000, Clock::time_point(seconds(1'700'000'000)), 0},
      {1'000'000'001'000, Clock::time_point(seconds(1'000'000'101)), 100},
      {1'700'000'050, Clock::time_point(seconds(1'700'000'000)), 0},  // future stamp
      {1'700'000'000, Clock::time_point(seconds(1'700'000'000)), 0},
  };
  for (const auto& c : table) {
    // The comparison allows for the last bits of floating-point error. The message prints `now` as
    // milliseconds to tell apart rows that share a stamp.
    EXPECT_DOUBLE_EQ(watchdogAgeSeconds(c.T, c.now), c.age)
        << "T=" << c.T << " now(ms)=" << std::chrono::duration_cast<milliseconds>(c.now.time_since_epoch()).count();
  }
}

TEST(OpsAlertRules, HeartbeatAgeUsesWholeSecondsOfNow) {
  const Clock::time_point now{milliseconds(1'000'900)};
  api::OpsData ops = healthyOps();
  ops.Peer->Watchdog->T = 900;  // keep the peer quiet at this clock
  // The age is 179.5, just under the limit of 180. Counting the dropped 0.9 s would make it 180.4
  // and raise the stale warning.
  ops.Local->Watchdog->T = 820.5;
  EXPECT_EQ(codes(evaluateOpsAlerts(&ops, "", now)), std::vector<std::string>{"all-healthy"});

  // Exactly at the limit, and the detail must say 180s; an age of 180.9 would have printed 181s.
  ops.Local->Watchdog->T = 820;
  const OpsAlert stale{kWarning, "watchdog-stale", "本机", "看门狗心跳陈旧", "已 180s 未更新"};
  EXPECT_EQ(evaluateOpsAlerts(&ops, "", now), std::vector<OpsAlert>{stale});
}

TEST(OpsAlertRules, OfflineAlertTrimsOnlyForTheTest) {
  // The feed is neither host, so it has a scope of its own. The detail is empty here and is set
  // for each case below.
  const OpsAlert offline{kCritical, "ops-offline", "数据源", "运维接口不可达", ""};
  struct Case {
    const char* name;
    std::string opsErr;
    bool raised;
  };
  // Trimming has to work on characters, not bytes: the blanks in the fourth row take several bytes
  // each in UTF-8, and U+200B must still count as text.
  const Case table[] = {
      {"empty", "", false},
      {"plain", "HTTP 502", true},
      {"ascii blanks only", " \t\r\n\v\f ", false},
      {"unicode blanks only", "\u3000\u00a0\u0085\u2028\u2003", false},
      {"padded text kept as is", "  HTTP 502\n", true},
      {"zero-width space is not white space", "\u200b", true},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    // With no document only the error can raise an alert. A blank error then gives an empty list,
    // not the all-healthy row, since nothing is known about the hosts.
    auto alerts = evaluateOpsAlerts(nullptr, c.opsErr, kNow);
    if (c.raised) {
      OpsAlert want = offline;
      // The text is expected with its padding: blanks decide whether the alert is raised but are
      // not removed from what it shows.
      want.Detail = c.opsErr;
      EXPECT_EQ(alerts, std::vector<OpsAlert>{want});
    } else {
      EXPECT_TRUE(alerts.empty()) << alerts.size();
    }
  }
}

TEST(OpsAlertRules, OfflineBesideAnOlderDocument) {
  api::OpsData ops = healthyOps();
  // A healthy older document: the error alone, never the all-healthy row.
  EXPECT_EQ(codes(evaluateOpsAlerts(&ops, "HTTP 502", kNow)), std::vector<std::string>{"ops-offline"});

  // The older document is still judged beside the error. The peer's 95 and the offline alert are
  // both critical and sort by scope, "对端" before "数据源" in UTF-8 bytes; the local 85 is a warning
  // and comes last.
  ops.Local->DiskPct = 85;
  ops.Peer->DiskPct = 95;
  EXPECT_EQ(codes(evaluateOpsAlerts(&ops, "timeout", kNow)),
            (std::vector<std::string>{"disk-critical", "ops-offline", "disk-warning"}));
}

TEST(OpsAlertRules, MissingNodes) {
  api::OpsData none;
  const OpsAlert peerMissing{kCritical, "node-missing", "对端", "节点数据缺失", "聚合快照未返回该节点"};
  OpsAlert localMissing = peerMissing;
  localMissing.Scope = "本机";
  // A default document has neither host. The peer comes first because "对" starts with byte E5 and
  // "本" with E6.
  EXPECT_EQ(evaluateOpsAlerts(&none, "", kNow), (std::vector<OpsAlert>{peerMissing, localMissing}));

  api::OpsData localOnly = healthyOps();
  localOnly.Peer.reset();
  // The host that is present is still judged: 81 adds its disk warning after the critical alert
  // for the missing one.
  localOnly.Local->DiskPct = 81;
  EXPECT_EQ(codes(evaluateOpsAlerts(&localOnly, "", kNow)),
            (std::vector<std::string>{"node-missing", "disk-warning"}));
}

TEST(OpsAlertRules, HealthyDocumentGivesExactlyTheAllHealthyRow) {
  api::OpsData ops = healthyOps();
  EXPECT_EQ(evaluateOpsAlerts(&ops, "", kNow), std::vector<OpsAlert>{kAllHealthy});
  // Absent watchdog and freshness are not faults either.
  ops.Local->Watchdog.reset();
  // Each host lacks a different part, so both absences are covered at once. A missing engine, by
  // contrast, does raise a warning.
  ops.Peer->Fresh.reset();
  EXPECT_EQ(evaluateOpsAlerts(&ops, "", kNow), std::vector<OpsAlert>{kAllHealthy});
}

TEST(OpsAlertRules, SortsBySeverityThenScopeThenCodeBytes) {
  // Every rule fires on both hosts and the feed is offline: the largest list there can be.
  api::OpsData ops;
  // Sets what both hosts share: halted, a failed probe and news 4000 s old, which gives three
  // critical alerts each.
  for (auto* side : {&ops.Local, &ops.Peer}) {
    *side = healthySide();
    (*side)->Engine->Halted = api::FlexBool{true};
    (*side)->Watchdog->APIOK = api::FlexBool{false};
    (*side)->Fresh->NewsAgeS = 4000;
  }
  // The other four measures are split so that each host has critical and warning alerts: the local
  // drawdown and snapshot only warn, while on the peer it is the heartbeat and the disk.
  ops.Local->Engine->DrawdownPct = 15;
  ops.Local->Watchdog->T = kNowSeconds - 700;
  ops.Local->DiskPct = 95;
  ops.Local->Fresh->SnapshotAgeS = 200;
  ops.Peer->Engine->DrawdownPct = 25;
  ops.Peer->Watchdog->T = kNowSeconds - 300;
  ops.Peer->DiskPct = 85;
  ops.Peer->Fresh->SnapshotAgeS = 400;

  const auto alerts = evaluateOpsAlerts(&ops, "HTTP 502", kNow);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& a : alerts) got.emplace_back(a.Scope, a.Code);
  // Seven alerts per host and the offline one make 15. Within a severity the scopes follow their
  // UTF-8 bytes, "对端", "数据源", "本机", and within a scope the codes do, so "watchdog-api" precedes
  // "watchdog-stale-critical".
  const std::vector<std::pair<std::string, std::string>> want = {
      {"对端", "drawdown-critical"}, {"对端", "engine-halted"},     {"对端", "news-critical"},
      {"对端", "snapshot-critical"}, {"对端", "watchdog-api"},      {"数据源", "ops-offline"},
      {"本机", "disk-critical"},     {"本机", "engine-halted"},     {"本机", "news-critical"},
      {"本机", "watchdog-api"},      {"本机", "watchdog-stale-critical"},
      {"对端", "disk-warning"},      {"对端", "watchdog-stale"},
      {"本机", "drawdown-warning"},  {"本机", "snapshot-stale"},
  };
  EXPECT_EQ(got, want);
  // The first 11 are critical: five of the peer, the offline alert and five of the local host. The
  // remaining four are warnings.
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    EXPECT_EQ(alerts[i].Severity, i < 11 ? kCritical : kWarning) << i;
  }
}

TEST(OpsAlertRules, WarningForOneHostAfterCriticalForTheOther) {
  api::OpsData ops = healthyOps();
  ops.Local->DiskPct = 85;
  ops.Peer->Engine->Halted = api::FlexBool{true};
  ops.Peer->DiskPct = 92;
  // A disk at 92 gives the peer only the critical alert, so the one "disk-warning" listed is the
  // local host's 85.
  EXPECT_EQ(codes(evaluateOpsAlerts(&ops, "", kNow)),
            (std::vector<std::string>{"disk-critical", "engine-halted", "disk-warning"}));
}

}  // namespace
}  // namespace korvane
