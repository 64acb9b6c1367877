#pragma once
// Graded alerts about both hosts, derived from the operations document and the ops feed's error.
// Everything here is pure: the view model (ui/view.h) calls evaluateOpsAlerts once per frame for
// the selected server and once per stored ops outcome of a watched server.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"

namespace korvane {

// The numeric values are part of the contract: sorting puts the lowest (critical) first.
enum class AlertSeverity : int {
  Critical = 0,
  Warning = 1,
  Ok = 2,
};

// "严重", "警告", and "正常" for every other value (an out-of-range severity reads as ok).
std::string_view Label(AlertSeverity severity);

struct OpsAlert {
  AlertSeverity Severity = AlertSeverity::Ok;
  std::string Code;   // lower-case ASCII words joined by hyphens, e.g. "disk-warning"
  std::string Scope;  // "本机", "对端", "数据源" or "双引擎"
  std::string Title;
  std::string Detail;

  bool operator==(const OpsAlert&) const = default;
};

// The graded rules' thresholds, inclusive lower bounds. The engine card paints drawdown red from
// the critical alert's threshold.
inline constexpr double drawdownWarningPct = 12, drawdownCriticalPct = 20;
inline constexpr double heartbeatWarningS = 180, heartbeatCriticalS = 600;
inline constexpr double diskWarningPct = 80, diskCriticalPct = 90;
inline constexpr double snapshotWarningS = 120, snapshotCriticalS = 300;
inline constexpr double newsWarningS = 900, newsCriticalS = 3600;
// The engine card paints disk use red from here: between the warning and the critical alert,
// the value the dashboard's users know from that card.
inline constexpr double diskRedPct = 85;

// Seconds since the watchdog heartbeat stamped `T` (Unix seconds, or milliseconds when above 1e12),
// measured from `now` truncated to its whole second. A stamp in the future gives 0.
double watchdogAgeSeconds(double T, std::chrono::system_clock::time_point now);

// The alert list for one frame. `ops` may be null (no document received yet); `opsErr` is the ops
// feed's last error text, empty after a success. Sorted by severity, then scope, then code (byte
// order), except that without a document the list is at most the single offline alert.
std::vector<OpsAlert> evaluateOpsAlerts(const api::OpsData* ops, std::string_view opsErr,
                                        std::chrono::system_clock::time_point now);

}  // namespace korvane
