#include "alerts/critical_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Clock = std::chrono::system_clock;
const Clock::time_point kNow{std::chrono::seconds(1'700'000'000)};

api::OpsSide side(double diskPct, bool halted) {
  api::OpsSide s;
  s.Engine = api::Engine{};
  s.Engine->Halted = api::FlexBool{halted};
  s.DiskPct = diskPct;
  return s;
}

// What the selected server holds at one look, in the terms the rules see.
enum class Doc { None, Healthy, LocalDiskFull, LocalDiskFullPeerHalted, PeerDiskWarning };

std::optional<api::OpsData> document(Doc doc) {
  api::OpsData ops;
  switch (doc) {
    case Doc::None: return std::nullopt;
    case Doc::Healthy: ops.Local = side(40, false); ops.Peer = side(40, false); break;
    case Doc::LocalDiskFull: ops.Local = side(95, false); ops.Peer = side(40, false); break;
    case Doc::LocalDiskFullPeerHalted: ops.Local = side(95, false); ops.Peer = side(40, true); break;
    case Doc::PeerDiskWarning: ops.Local = side(40, false); ops.Peer = side(85, false); break;
  }
  return ops;
}

struct Look {
  std::int64_t srv;
  int stored;  // the refresh stamp, in seconds after kNow; 0 means nothing stored yet
  Doc doc;
  std::string opsErr;
  std::vector<std::string> fresh;  // "code@scope" of the alerts reported new, in order
};

struct Case {
  const char* name;
  std::vector<Look> looks;
};

TEST(CriticalWatch, ReportsOnlyAlertsThatTurnCriticalForTheSameServer) {
  const Case cases[] = {
      {"the first outcome after start-up is the baseline, even when critical",
       {{0, 0, Doc::None, "", {}},
        {0, 1, Doc::LocalDiskFull, "", {}},
        {0, 2, Doc::LocalDiskFull, "", {}}}},
      {"start-up with the outcome already stored: still the baseline",
       {{0, 1, Doc::LocalDiskFull, "", {}}, {0, 2, Doc::LocalDiskFull, "", {}}}},
      {"a healthy server turning critical notifies once; staying critical does not",
       {{0, 1, Doc::Healthy, "", {}},
        {0, 2, Doc::LocalDiskFull, "", {"disk-critical@本机"}},
        {0, 3, Doc::LocalDiskFull, "", {}},
        {0, 3, Doc::LocalDiskFull, "", {}}}},
      {"looks without a new stored outcome evaluate nothing",
       {{0, 1, Doc::Healthy, "", {}}, {0, 1, Doc::LocalDiskFull, "", {}}}},
      {"recovery and relapse notify again",
       {{0, 1, Doc::Healthy, "", {}},
        {0, 2, Doc::LocalDiskFull, "", {"disk-critical@本机"}},
        {0, 3, Doc::Healthy, "", {}},
        {0, 4, Doc::LocalDiskFull, "", {"disk-critical@本机"}}}},
      {"a warning is never reported",
       {{0, 1, Doc::Healthy, "", {}}, {0, 2, Doc::PeerDiskWarning, "", {}}}},
      {"an ops error appearing while the older document is held",
       {{0, 1, Doc::Healthy, "", {}},
        {0, 2, Doc::Healthy, "HTTP 500", {"ops-offline@数据源"}},
        {0, 3, Doc::Healthy, "HTTP 500", {}},
        {0, 4, Doc::Healthy, "", {}},
        {0, 5, Doc::Healthy, "timeout", {"ops-offline@数据源"}}}},
      {"an ops error before any document",
       {{0, 1, Doc::None, "", {}}, {0, 2, Doc::None, "HTTP 502", {}}, {0, 3, Doc::Healthy, "", {}},
        {0, 4, Doc::None, "HTTP 502", {"ops-offline@数据源"}}}},
      {"several new at once, in the rules' order",
       {{0, 1, Doc::Healthy, "", {}},
        {0, 2, Doc::LocalDiskFullPeerHalted, "down", {"engine-halted@对端", "ops-offline@数据源",
                                                      "disk-critical@本机"}}}},
      {"only the newly critical among those already critical",
       {{0, 1, Doc::LocalDiskFull, "", {}},
        {0, 2, Doc::LocalDiskFullPeerHalted, "", {"engine-halted@对端"}}}},
      {"a switch sets a new baseline, with the previous server's stamp still in the state",
       {{0, 1, Doc::Healthy, "", {}},
        {1, 1, Doc::None, "", {}},
        {1, 2, Doc::LocalDiskFull, "", {}},
        {1, 3, Doc::LocalDiskFullPeerHalted, "", {"engine-halted@对端"}}}},
      {"a switch whose first outcome is already stored at the next look",
       {{0, 1, Doc::Healthy, "", {}}, {2, 2, Doc::LocalDiskFull, "", {}}, {2, 3, Doc::LocalDiskFull, "", {}}}},
      {"switching back is a new baseline too: nothing critical is carried over",
       {{0, 1, Doc::Healthy, "", {}},
        {0, 2, Doc::LocalDiskFull, "", {"disk-critical@本机"}},
        {1, 2, Doc::None, "", {}},
        {0, 2, Doc::None, "", {}},
        {0, 3, Doc::Healthy, "", {}},
        {0, 4, Doc::LocalDiskFull, "", {"disk-critical@本机"}}}},
  };
  for (const Case& c : cases) {
    // The same looks through both forms: the list handed over, and the list made on demand.
    CriticalWatch given, made;
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      const std::optional<api::OpsData> ops = document(look.doc);
      const auto alerts = evaluateOpsAlerts(ops ? &*ops : nullptr, look.opsErr, kNow);
      const bool hasOutcome = ops.has_value() || !look.opsErr.empty();
      const Clock::time_point stored =
          look.stored == 0 ? Clock::time_point{} : kNow + std::chrono::seconds(look.stored);
      std::vector<std::string> got;
      for (const OpsAlert& a : given.observe(look.srv, stored, hasOutcome, alerts)) {
        EXPECT_EQ(a.Severity, AlertSeverity::Critical);
        got.push_back(a.Code + "@" + a.Scope);
      }
      EXPECT_EQ(got, look.fresh) << c.name << ", look " << i;
      got.clear();
      for (const OpsAlert& a : made.observe(look.srv, stored, hasOutcome, [&] { return alerts; }))
        got.push_back(a.Code + "@" + a.Scope);
      EXPECT_EQ(got, look.fresh) << c.name << ", look " << i << ", made on demand";
    }
  }
}

// The rules run once per stored outcome of the selected server, however often the window thread
// looks: a look without a new outcome, or without any, calls nothing.
TEST(CriticalWatch, EvaluatesOncePerStoredOutcome) {
  struct Look {
    std::int64_t srv;
    int stored;
    bool hasOutcome;
    int evaluations;  // in total, after this look
  };
  const Look looks[] = {
      {0, 0, false, 0},  // start-up, nothing yet
      {0, 0, false, 0},
      {0, 1, true, 1},   // the first outcome: the baseline
      {0, 1, true, 1},   // redraws of the same outcome
      {0, 1, true, 1},
      {0, 2, true, 2},
      {1, 2, false, 2},  // a switch clears the state: the old stamp is not an outcome
      {1, 2, false, 2},
      {1, 3, true, 3},
      {1, 3, true, 3},
  };
  CriticalWatch watch;
  int evaluations = 0;
  for (const Look& look : looks) {
    watch.observe(look.srv, kNow + std::chrono::seconds(look.stored), look.hasOutcome, [&] {
      ++evaluations;
      return std::vector<OpsAlert>{};
    });
    EXPECT_EQ(evaluations, look.evaluations) << "srv " << look.srv << " stored " << look.stored;
  }
}

TEST(CriticalNotice, NamesTheFirstAlertAndCountsTheRest) {
  const OpsAlert offline{AlertSeverity::Critical, "ops-offline", "数据源", "运维接口不可达", "HTTP 500"};
  const OpsAlert disk{AlertSeverity::Critical, "disk-critical", "本机", "磁盘空间紧张", "已使用 95.0%"};
  const OpsAlert halted{AlertSeverity::Critical, "engine-halted", "对端", "策略已熔断",
                        "自动策略处于 HALTED 状态"};
  struct Row {
    std::vector<OpsAlert> fresh;
    std::string body;
  };
  const Row rows[] = {
      {{offline}, "数据源 · 运维接口不可达\nHTTP 500"},
      {{disk, offline}, "本机 · 磁盘空间紧张 等 2 项\n已使用 95.0%"},
      {{halted, offline, disk}, "对端 · 策略已熔断 等 3 项\n自动策略处于 HALTED 状态"},
  };
  for (const Row& row : rows) {
    const CriticalNotice notice = criticalNotice(row.fresh);
    EXPECT_EQ(notice.summary, "瞭望舱 · 严重告警");
    EXPECT_EQ(notice.body, row.body);
  }
}

}  // namespace
}  // namespace korvane
