/*
 * Turns successive alert lists into news, and news into notification text. A look passes admit
 * first; a changed version leads to record, which compares the critical (code, scope) pairs with
 * those kept from the previous evaluation. What it returns goes to a criticalNotice overload,
 * where one alert is quoted and the others are only counted.
 */
#include "alerts/critical_watch.h"

namespace korvane {

bool CriticalWatch::admit(std::uint64_t version) {
  // Version 0 equals the initial version_, so looks before the first stored outcome leave the
  // baseline untaken.
  if (version == version_) return false;
  version_ = version;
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
  // Replacing the set, not merging into it, lets an alert that cleared be reported again when it
  // returns.
  critical_ = std::move(now);
  baselineTaken_ = true;
  return fresh;
}

namespace {

CriticalNotice notice(std::string_view label, const OpsAlert& first, std::size_t count,
                      std::int64_t server) {
  CriticalNotice notice{.summary = "瞭望舱 · 严重告警", .body = {}, .server = server};
  if (!label.empty()) notice.body = std::string(label) + " · ";
  notice.body += first.Scope + " · " + first.Title;
  if (count > 1) notice.body += " 等 " + std::to_string(count) + " 项";
  notice.body += "\n" + first.Detail;
  return notice;
}

}  // namespace

CriticalNotice criticalNotice(std::span<const OpsAlert> fresh) {
  if (fresh.empty()) return CriticalNotice{.summary = "瞭望舱 · 严重告警", .body = {}, .server = 0};
  return notice({}, fresh.front(), fresh.size(), 0);
}

CriticalNotice criticalNotice(std::span<const ServerNews> news) {
  std::size_t count = 0;
  const ServerNews* first = nullptr;
  for (const ServerNews& server : news) {
    if (!first && !server.fresh.empty()) first = &server;
    count += server.fresh.size();
  }
  if (!first) return CriticalNotice{.summary = "瞭望舱 · 严重告警", .body = {}, .server = 0};
  return notice(first->label, first->fresh.front(), count, first->server);
}

}  // namespace korvane
