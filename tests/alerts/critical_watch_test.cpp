#include "alerts/critical_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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
  std::uint64_t version;  // how many outcomes were stored for the server; 0: none yet
  Doc doc;
  std::string opsErr;
  std::vector<std::string> fresh;  // "code@scope" of the alerts reported new, in order
};

struct Case {
  const char* name;
  std::vector<Look> looks;
};

TEST(CriticalWatch, ReportsOnlyAlertsThatTurnCritical) {
  const Case cases[] = {
      {"the first outcome after start-up is the baseline, even when critical",
       {{0, Doc::None, "", {}}, {1, Doc::LocalDiskFull, "", {}}, {2, Doc::LocalDiskFull, "", {}}}},
      {"start-up with outcomes already stored: still the baseline",
       {{3, Doc::LocalDiskFull, "", {}}, {4, Doc::LocalDiskFull, "", {}}}},
      {"a healthy server turning critical notifies once; staying critical does not",
       {{1, Doc::Healthy, "", {}},
        {2, Doc::LocalDiskFull, "", {"disk-critical@本机"}},
        {3, Doc::LocalDiskFull, "", {}},
        {3, Doc::LocalDiskFull, "", {}}}},
      {"looks without a new stored outcome evaluate nothing",
       {{1, Doc::Healthy, "", {}}, {1, Doc::LocalDiskFull, "", {}}}},
      {"recovery and relapse notify again",
       {{1, Doc::Healthy, "", {}},
        {2, Doc::LocalDiskFull, "", {"disk-critical@本机"}},
        {3, Doc::Healthy, "", {}},
        {4, Doc::LocalDiskFull, "", {"disk-critical@本机"}}}},
      {"a warning is never reported",
       {{1, Doc::Healthy, "", {}}, {2, Doc::PeerDiskWarning, "", {}}}},
      {"an ops error appearing while the older document is held",
       {{1, Doc::Healthy, "", {}},
        {2, Doc::Healthy, "HTTP 500", {"ops-offline@数据源"}},
        {3, Doc::Healthy, "HTTP 500", {}},
        {4, Doc::Healthy, "", {}},
        {5, Doc::Healthy, "timeout", {"ops-offline@数据源"}}}},
      {"an ops error as the first outcome is the baseline",
       {{1, Doc::None, "HTTP 502", {}}, {2, Doc::Healthy, "", {}},
        {3, Doc::Healthy, "HTTP 502", {"ops-offline@数据源"}}}},
      {"several new at once, in the rules' order",
       {{1, Doc::Healthy, "", {}},
        {2, Doc::LocalDiskFullPeerHalted, "down", {"engine-halted@对端", "ops-offline@数据源",
                                                   "disk-critical@本机"}}}},
      {"only the newly critical among those already critical",
       {{1, Doc::LocalDiskFull, "", {}},
        {2, Doc::LocalDiskFullPeerHalted, "", {"engine-halted@对端"}}}},
  };
  for (const Case& c : cases) {
    // The same looks through both forms: the list handed over, and the list made on demand.
    CriticalWatch given, made;
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      const std::optional<api::OpsData> ops = document(look.doc);
      const auto alerts = evaluateOpsAlerts(ops ? &*ops : nullptr, look.opsErr, kNow);
      std::vector<std::string> got;
      for (const OpsAlert& a : given.observe(look.version, alerts)) {
        EXPECT_EQ(a.Severity, AlertSeverity::Critical);
        got.push_back(a.Code + "@" + a.Scope);
      }
      EXPECT_EQ(got, look.fresh) << c.name << ", look " << i;
      got.clear();
      for (const OpsAlert& a : made.observe(look.version, [&] { return alerts; }))
        got.push_back(a.Code + "@" + a.Scope);
      EXPECT_EQ(got, look.fresh) << c.name << ", look " << i << ", made on demand";
    }
  }
}

// The rules run once per stored outcome, however often the window thread looks: a look without a
// new outcome, or without any, calls nothing.
TEST(CriticalWatch, EvaluatesOncePerStoredOutcome) {
  const std::pair<std::uint64_t, int> looks[] = {
      // version, evaluations in total after the look
      {0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 1}, {2, 2}, {4, 3}, {4, 3},
  };
  CriticalWatch watch;
  int evaluations = 0;
  for (const auto& [version, want] : looks) {
    watch.observe(version, [&] {
      ++evaluations;
      return std::vector<OpsAlert>{};
    });
    EXPECT_EQ(evaluations, want) << "version " << version;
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

  // Across servers: the first server with news is named (by its label unless it is the selected
  // one), N counts them all, and a click goes to that server.
  struct Across {
    std::vector<ServerNews> news;
    std::string body;
    std::int64_t server;
  };
  const Across across[] = {
      {{{0, "", {}}, {1, "", {}}, {2, "nv", {halted}}}, "nv · 对端 · 策略已熔断\n自动策略处于 HALTED 状态", 2},
      {{{0, "", {}}, {1, "nv2", {offline}}, {2, "nv", {halted, disk}}},
       "nv2 · 数据源 · 运维接口不可达 等 3 项\nHTTP 500", 1},
      {{{0, "", {disk}}, {1, "nv2", {}}, {2, "nv", {offline}}}, "本机 · 磁盘空间紧张 等 2 项\n已使用 95.0%", 0},
  };
  for (const Across& row : across) {
    const CriticalNotice notice = criticalNotice(std::span<const ServerNews>(row.news));
    EXPECT_EQ(notice.summary, "瞭望舱 · 严重告警");
    EXPECT_EQ(notice.body, row.body);
    EXPECT_EQ(notice.server, row.server);
  }
}

}  // namespace
}  // namespace korvane
