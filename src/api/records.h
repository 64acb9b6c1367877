#pragma once
// The two documents the station serves: the operations document (OpsData) and the paper-trading
// document (PaperState). Members carry the station's wire names run together (DiskPct for
// "disk_pct"). A decoded document is never modified afterwards; it is shared read-only through
// std::shared_ptr<const ...> by the state, every snapshot and the cards.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::api {

// A flag the station writes loosely: true, "yes", " On ", 1 ... Never fails a document.
struct FlexBool {
  bool value = false;
  // Sets the flag from one member's raw JSON text. Always succeeds (returns true): anything
  // unusable reads as false.
  bool UnmarshalJSON(std::string_view raw);
  constexpr operator bool() const noexcept { return value; }
};

// A count the station writes loosely: 12, 12.9, or a list whose length is the count. Never fails.
struct FlexCount {
  std::int64_t value = 0;
  // Sets the count from one member's raw JSON text. Always succeeds (returns true). A number
  // beyond the int64 range saturates at the nearer limit.
  bool UnmarshalJSON(std::string_view raw);
  constexpr operator std::int64_t() const noexcept { return value; }
};

// ---- operations document ----

struct Engine {
  double Equity = 0;
  double Upnl = 0;
  double DrawdownPct = 0;  // 12 means 12 %
  FlexCount NTrades;
  double WinRate = 0;      // a fraction in (0, 1] or a percentage
  FlexCount Positions;
  FlexBool Auto;
  FlexBool Halted;
};

struct Watchdog {
  double T = 0;                      // last heartbeat: Unix seconds, or milliseconds above 1e12
  std::optional<FlexBool> APIOK;     // absent: no verdict
  std::vector<std::string> Actions;  // each element's raw JSON text
};

struct F2BStats {
  FlexCount Total;
};

struct Freshness {
  double NewsAgeS = 0;
  double SnapshotAgeS = 0;
};

struct OpsSide {
  std::string Host;
  std::string Version;
  std::string Runtime;
  std::optional<api::Engine> Engine;
  std::optional<api::Watchdog> Watchdog;
  std::optional<F2BStats> F2b;
  double DiskPct = 0;
  std::optional<Freshness> Fresh;
};

struct OpsData {
  double T = 0;
  std::optional<OpsSide> Local;
  std::optional<OpsSide> Peer;
};

// ---- paper-trading document ----

struct PaperAccount {
  double Equity = 0;
  double Upnl = 0;
  double Realized = 0;
};

struct Position {
  std::string ID;  // raw JSON text of "id" (a number or a string); empty when absent
  std::string Symbol;
  std::string Side;
  std::string Mode;
  double Entry = 0;
  double SL = 0;
  double TP = 0;
  double Lev = 0;
  double Margin = 0;
  double Upnl = 0;
};

struct PaperStats {
  FlexCount NTrades;
  double WinRate = 0;
};

struct DirectionQuality {
  FlexCount N;
  double HitRate = 0;     // fraction 0..1
  double AvgEdgePct = 0;  // percent
};

struct QualityGateInfo {
  std::map<std::string, DirectionQuality> ByDirection;
};

struct NextLevel {
  std::string Direction;
  std::string GateReason;
  FlexBool TrendPass;
  FlexBool FundingPass;  // wire key "funding_entry_pass"
  FlexBool QualityPass;  // wire key "quality_entry_pass"
  double FundingRate = 0;
  double FundingSideMax = 0;
  QualityGateInfo QualityGate;
};

struct PaperEngine {
  std::string StrategyVersion;
  std::map<std::string, NextLevel> NextLevs;  // instrument symbol -> gate state
};

// One point of the equity history: (first, second); the second is the equity.
using EquityPoint = std::array<double, 2>;

struct PaperState {
  PaperAccount Account;
  std::vector<Position> Positions;
  PaperStats Stats;
  PaperEngine Engine;
  std::vector<EquityPoint> EquityCurve;  // chronological, last is the most recent
};

using OpsDoc = std::shared_ptr<const OpsData>;
using PaperDoc = std::shared_ptr<const PaperState>;

}  // namespace korvane::api
