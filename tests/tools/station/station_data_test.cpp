// The station's made-up documents go through the dashboard's own decoders and alert rules: each
// server keeps its character (healthy, warnings, critical) at every time of day, and the entry
// gate shows what it is asked to.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include "alerts/alerts.h"
#include "api/decode.h"
#include "simulation.h"

namespace korvane::station {
namespace {

// Spread over a day and across the waves' periods, so drift cannot push a value over a threshold
// unseen.
std::vector<double> sampleTimes() {
  std::vector<double> times;
  // The step is about 890.7 s, so samples land at shifting offsets within the minute: 0, 890 and
  // 1781 s after the start. Flooring keeps each time a whole second.
  for (double t = 1'797'000'000; t < 1'797'000'000 + 86'400; t += 86'400 / 97.0) times.push_back(std::floor(t));
  return times;
}

std::chrono::system_clock::time_point at(double unixSeconds) {
  // A floating-point duration does not convert implicitly to the clock's integer ticks, hence the
  // cast; any fraction below one tick is dropped.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unixSeconds)));
}

TEST(StationData, EachServerKeepsItsCharacter) {
  for (double now : sampleTimes()) {
    SCOPED_TRACE("t=" + std::to_string(now));
    std::set<std::string> codes[3];
    AlertSeverity worst[3];
    for (int server = 0; server < 3; ++server) {
      api::OpsData ops;
      std::optional<api::Error> err = api::decodeOps(opsDocument(server, now), ops);
      ASSERT_FALSE(err) << err->text;
      // The same moment builds the document and judges it, so the result does not depend on the
      // wall clock.
      std::vector<OpsAlert> alerts = evaluateOpsAlerts(&ops, "", at(now));
      ASSERT_FALSE(alerts.empty());
      // Taking the first alert as the worst relies on evaluateOpsAlerts listing the most severe
      // first. The assertion above keeps front() off an empty list.
      worst[server] = alerts.front().Severity;
      for (const OpsAlert& alert : alerts) codes[server].insert(alert.Code);
    }
    // The checks differ in strictness: server 0 must raise exactly this one code, server 1 at
    // least three distinct codes with nothing above a warning in front, and server 2 the listed
    // codes, with others allowed.
    EXPECT_EQ(codes[0], std::set<std::string>{"all-healthy"});
    EXPECT_EQ(worst[1], AlertSeverity::Warning);
    EXPECT_GE(codes[1].size(), 3u);
    EXPECT_EQ(worst[2], AlertSeverity::Critical);
    for (const char* code : {"engine-halted", "node-missing", "watchdog-api", "watchdog-stale-critical", "disk-critical"})
      EXPECT_TRUE(codes[2].count(code)) << code;
  }
}

TEST(StationData, PaperDocumentsDecodeWithLongCurvesAndPositions) {
  for (double now : sampleTimes()) {
    for (int server = 0; server < 3; ++server) {
      SCOPED_TRACE("server " + std::to_string(server) + " t=" + std::to_string(now));
      api::PaperState paper;
      std::optional<api::Error> err = api::decodePaper(paperDocument(server, now, Gate::Cycle), paper);
      ASSERT_FALSE(err) << err->text;
      EXPECT_GT(paper.EquityCurve.size(), 360u);
      EXPECT_GE(paper.Positions.size(), 2u);
      // The curve must end at the account's present equity, so the two parts of the document
      // agree.
      EXPECT_DOUBLE_EQ(paper.EquityCurve.back()[1], paper.Account.Equity);
      // The last point is stamped with the start of the current minute: 890 s after the first
      // sample time becomes 840 s.
      EXPECT_EQ(paper.EquityCurve.back()[0], std::floor(now / 60) * 60);
      EXPECT_TRUE(paper.Engine.NextLevs.count("BTCUSDT"));
    }
  }
}

// The verdict the positions card draws from the BTCUSDT entry.
const char* verdict(const api::NextLevel& level) {
  // The three passes are tested before the direction, so a flat entry that passes them all still
  // reads ENTRY READY.
  if (level.TrendPass && level.FundingPass && level.QualityPass) return "ENTRY READY";
  return level.Direction == "flat" ? "WAIT" : "FILTERED";
}

TEST(StationData, EntryGateFollowsThePinnedStateAndCyclesThroughAll) {
  struct Case {
    Gate gate;
    const char* shown;
  };
  const Case cases[] = {{Gate::Ready, "ENTRY READY"}, {Gate::Wait, "WAIT"}, {Gate::Filtered, "FILTERED"}};
  const double start = 1'797'000'000;
  for (int server = 0; server < 3; ++server) {
    std::set<std::string> seen;
    // Walks one whole cycle in twelfths, so each state must last long enough to be hit by a
    // sample.
    for (double t = start; t < start + gateCycleSeconds; t += gateCycleSeconds / 12) {
      api::PaperState paper;
      ASSERT_FALSE(api::decodePaper(paperDocument(server, t, Gate::Cycle), paper));
      // The set holds strings, so verdicts are told apart by text, not by pointer. at() throws if
      // the entry is absent.
      seen.insert(verdict(paper.Engine.NextLevs.at("BTCUSDT")));
    }
    // verdict has just three possible results, so a size of three means every one appeared.
    EXPECT_EQ(seen.size(), 3u) << "server " << server;
    for (const Case& c : cases) {
      api::PaperState paper;
      // Pinned gates are all read at the same moment, so only the gate argument can change the
      // verdict.
      ASSERT_FALSE(api::decodePaper(paperDocument(server, start, c.gate), paper));
      const api::NextLevel& level = paper.Engine.NextLevs.at("BTCUSDT");
      EXPECT_STREQ(verdict(level), c.shown) << "server " << server;
      if (c.gate == Gate::Filtered) {
        EXPECT_FALSE(level.GateReason.empty());
      }
      // An entry with a direction needs quality figures under that direction; a flat one has no
      // side to look up.
      EXPECT_TRUE(level.QualityGate.ByDirection.count(level.Direction) || level.Direction == "flat");
    }
  }
}

}  // namespace
}  // namespace korvane::station
