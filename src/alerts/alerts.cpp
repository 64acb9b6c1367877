#include "alerts/alerts.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "common/format.h"
#include "common/text.h"

namespace korvane {

namespace {

using Clock = std::chrono::system_clock;

constexpr std::string_view kScopeLocal = "本机";
constexpr std::string_view kScopePeer = "对端";
constexpr std::string_view kScopeSource = "数据源";
constexpr std::string_view kScopeBoth = "双引擎";

// An alert that always reads the same.
struct FixedRule {
  AlertSeverity severity;
  std::string_view code, title, detail;
};

constexpr FixedRule opsOffline{AlertSeverity::Critical, "ops-offline", "运维接口不可达", {}};
constexpr FixedRule allHealthy{AlertSeverity::Ok, "all-healthy", "运行状态正常",
                               "数据、磁盘、回撤与看门狗均在阈值内"};
constexpr FixedRule nodeMissing{AlertSeverity::Critical, "node-missing", "节点数据缺失",
                                "聚合快照未返回该节点"};
constexpr FixedRule engineHalted{AlertSeverity::Critical, "engine-halted", "策略已熔断",
                                 "自动策略处于 HALTED 状态"};
constexpr FixedRule engineMissing{AlertSeverity::Warning, "engine-missing", "引擎摘要缺失",
                                  "暂时无法评估账户风险"};
constexpr FixedRule watchdogApi{AlertSeverity::Critical, "watchdog-api", "看门狗探测失败",
                                "API 健康检查未通过"};

// What a side is measured by, for the graded rules.
enum class Measure { Drawdown, HeartbeatAge, Disk, SnapshotAge, NewsAge };

// A measure with two grades: critical from one threshold up, warning from a lower one up to
// it. The detail is prefix, the measure with `decimals` digits after the point, suffix.
struct GradedRule {
  Measure measure;
  double criticalFrom;
  std::string_view criticalCode, criticalTitle;
  double warningFrom;
  std::string_view warningCode, warningTitle;
  std::string_view prefix;
  int decimals;
  std::string_view suffix;
};

constexpr std::array<GradedRule, 5> gradedRules{{
    {Measure::Drawdown, drawdownCriticalPct, "drawdown-critical", "回撤超过 20%",
     drawdownWarningPct, "drawdown-warning", "回撤超过 12%", "当前回撤 ", 2, "%"},
    {Measure::HeartbeatAge, heartbeatCriticalS, "watchdog-stale-critical", "看门狗心跳中断",
     heartbeatWarningS, "watchdog-stale", "看门狗心跳陈旧", "已 ", 0, "s 未更新"},
    {Measure::Disk, diskCriticalPct, "disk-critical", "磁盘空间紧张", diskWarningPct,
     "disk-warning", "磁盘占用偏高", "已使用 ", 1, "%"},
    {Measure::SnapshotAge, snapshotCriticalS, "snapshot-critical", "行情快照中断",
     snapshotWarningS, "snapshot-stale", "行情快照陈旧", "最新快照已 ", 0, "s"},
    {Measure::NewsAge, newsCriticalS, "news-critical", "消息流中断", newsWarningS, "news-stale",
     "消息流陈旧", "最新消息已 ", 0, "s"},
}};

void add(std::vector<OpsAlert>& alerts, const FixedRule& rule, std::string_view scope,
         std::string detail) {
  alerts.push_back(OpsAlert{rule.severity, std::string(rule.code), std::string(scope),
                            std::string(rule.title), std::move(detail)});
}
void add(std::vector<OpsAlert>& alerts, const FixedRule& rule, std::string_view scope) {
  add(alerts, rule, scope, std::string(rule.detail));
}

// The graded rule's alert for `value`, if it reaches a threshold. printf rounds the exact binary
// value in the detail: 12.045 is stored just below the half and prints 12.04.
void grade(std::vector<OpsAlert>& alerts, const GradedRule& rule, std::string_view scope,
           double value) {
  const bool critical = value >= rule.criticalFrom;
  if (!critical && !(value >= rule.warningFrom)) return;
  std::string detail(rule.prefix);
  detail += cformat("%.*f", rule.decimals, value);
  detail += rule.suffix;
  alerts.push_back(OpsAlert{critical ? AlertSeverity::Critical : AlertSeverity::Warning,
                            std::string(critical ? rule.criticalCode : rule.warningCode),
                            std::string(scope),
                            std::string(critical ? rule.criticalTitle : rule.warningTitle),
                            std::move(detail)});
}

void evaluateSide(std::vector<OpsAlert>& alerts, std::string_view scope,
                  const std::optional<api::OpsSide>& side, Clock::time_point now) {
  if (!side) {
    add(alerts, nodeMissing, scope);
    return;
  }
  // Each measure the side has, for the graded rules; an absent record measures nothing.
  std::optional<double> measures[gradedRules.size()];
  const auto measure = [&](Measure m) -> std::optional<double>& {
    return measures[static_cast<std::size_t>(m)];
  };

  if (const auto& engine = side->Engine) {
    if (engine->Halted) add(alerts, engineHalted, scope);
    measure(Measure::Drawdown) = engine->DrawdownPct;
  } else {
    add(alerts, engineMissing, scope);
  }
  if (const auto& watchdog = side->Watchdog) {
    if (watchdog->APIOK && !*watchdog->APIOK) add(alerts, watchdogApi, scope);
    if (watchdog->T > 0) measure(Measure::HeartbeatAge) = watchdogAgeSeconds(watchdog->T, now);
  }
  measure(Measure::Disk) = side->DiskPct;
  if (const auto& fresh = side->Fresh) {
    measure(Measure::SnapshotAge) = fresh->SnapshotAgeS;
    measure(Measure::NewsAge) = fresh->NewsAgeS;
  }

  for (const GradedRule& rule : gradedRules) {
    if (const auto& value = measure(rule.measure)) grade(alerts, rule, scope, *value);
  }
}

}  // namespace

std::string_view Label(AlertSeverity severity) {
  switch (severity) {
    case AlertSeverity::Critical:
      return "严重";
    case AlertSeverity::Warning:
      return "警告";
    default:
      return "正常";
  }
}

double watchdogAgeSeconds(double T, Clock::time_point now) {
  const double stamp = T > 1e12 ? T / 1000 : T;
  // Whole seconds, rounded down so that a clock before 1970 drops its fraction the same way.
  const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  const double age = static_cast<double>(nowSeconds) - stamp;
  return age < 0 ? 0 : age;
}

std::vector<OpsAlert> evaluateOpsAlerts(const api::OpsData* ops, std::string_view opsErr,
                                        Clock::time_point now) {
  std::vector<OpsAlert> alerts;
  alerts.reserve(8);

  if (!trimSpace(opsErr).empty()) {
    add(alerts, opsOffline, kScopeSource, std::string(opsErr));
  }
  if (ops == nullptr) {
    return alerts;
  }

  evaluateSide(alerts, kScopeLocal, ops->Local, now);
  evaluateSide(alerts, kScopePeer, ops->Peer, now);

  if (alerts.empty()) {
    add(alerts, allHealthy, kScopeBoth);
  }

  // std::string compares through char_traits<char>, which orders bytes as unsigned char: the
  // UTF-8 byte order the scopes are ranked by.
  std::sort(alerts.begin(), alerts.end(), [](const OpsAlert& a, const OpsAlert& b) {
    return std::tie(a.Severity, a.Scope, a.Code) < std::tie(b.Severity, b.Scope, b.Code);
  });
  return alerts;
}

}  // namespace korvane
