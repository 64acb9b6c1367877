#include "alerts/critical_watch.h"

namespace korvane {

bool CriticalWatch::admit(std::int64_t srv, std::chrono::system_clock::time_point stored,
                          bool hasOutcome) {
  if (srv_ != srv) {
    // Start-up or a switch. The stamp may still be the previous server's, so only an outcome
    // held for this server counts as its first evaluation.
    srv_ = srv;
    stored_ = stored;
    baselineTaken_ = false;
    critical_.clear();
    if (!hasOutcome) return false;
  } else if (stored == stored_ || !hasOutcome) {
    return false;
  }
  stored_ = stored;
  return true;
}

std::vector<OpsAlert> CriticalWatch::record(std::span<const OpsAlert> alerts) {
  std::set<std::pair<std::string, std::string>> now;
  std::vector<OpsAlert> fresh;
  for (const OpsAlert& alert : alerts) {
    if (alert.Severity != AlertSeverity::Critical) continue;
    auto key = std::make_pair(alert.Code, alert.Scope);
    if (baselineTaken_ && !critical_.contains(key)) fresh.push_back(alert);
    now.insert(std::move(key));
  }
  critical_ = std::move(now);
  baselineTaken_ = true;
  return fresh;
}

CriticalNotice criticalNotice(std::span<const OpsAlert> fresh) {
  CriticalNotice notice{.summary = "瞭望舱 · 严重告警", .body = {}};
  if (fresh.empty()) return notice;
  const OpsAlert& first = fresh.front();
  notice.body = first.Scope + " · " + first.Title;
  if (fresh.size() > 1) notice.body += " 等 " + std::to_string(fresh.size()) + " 项";
  notice.body += "\n" + first.Detail;
  return notice;
}

}  // namespace korvane
