#include "alerts/alerts.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "common/text.h"

namespace korvane {

namespace {

using Clock = std::chrono::system_clock;

constexpr std::string_view kScopeLocal = "本机";
constexpr std::string_view kScopePeer = "对端";
constexpr std::string_view kScopeSource = "数据源";
constexpr std::string_view kScopeBoth = "双引擎";

// prefix + value printed with `decimals` digits after the point + suffix. printf rounds the exact
// binary value: 12.045 is stored just below the half and prints 12.04; an exact tie such as 12.125
// goes to the even digit.
std::string formatDetail(std::string_view prefix, int decimals, double value, std::string_view suffix) {
  char digits[64];
  int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
  std::string out;
  out.reserve(prefix.size() + suffix.size() + static_cast<std::size_t>(std::max(n, 0)));
  out.append(prefix);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof digits) {
    out.append(digits, static_cast<std::size_t>(n));
  } else if (n > 0) {
    // Only for magnitudes around 1e60 and beyond: print again at full length.
    std::string wide(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(wide.data(), wide.size(), "%.*f", decimals, value);
    wide.resize(static_cast<std::size_t>(n));
    out.append(wide);
  }
  out.append(suffix);
  return out;
}

void add(std::vector<OpsAlert>& alerts, AlertSeverity severity, std::string_view code,
         std::string_view scope, std::string_view title, std::string detail) {
  alerts.push_back(OpsAlert{severity, std::string(code), std::string(scope), std::string(title),
                            std::move(detail)});
}

void evaluateSide(std::vector<OpsAlert>& alerts, std::string_view scope,
                  const std::optional<api::OpsSide>& side, Clock::time_point now) {
  constexpr auto critical = AlertSeverity::Critical;
  constexpr auto warning = AlertSeverity::Warning;

  if (!side) {
    add(alerts, critical, "node-missing", scope, "节点数据缺失", "聚合快照未返回该节点");
    return;
  }

  if (const auto& engine = side->Engine) {
    if (engine->Halted) {
      add(alerts, critical, "engine-halted", scope, "策略已熔断", "自动策略处于 HALTED 状态");
    }
    const double drawdown = engine->DrawdownPct;
    if (drawdown >= 20) {
      add(alerts, critical, "drawdown-critical", scope, "回撤超过 20%",
          formatDetail("当前回撤 ", 2, drawdown, "%"));
    } else if (drawdown >= 12) {
      add(alerts, warning, "drawdown-warning", scope, "回撤超过 12%",
          formatDetail("当前回撤 ", 2, drawdown, "%"));
    }
  } else {
    add(alerts, warning, "engine-missing", scope, "引擎摘要缺失", "暂时无法评估账户风险");
  }

  if (const auto& watchdog = side->Watchdog) {
    if (watchdog->APIOK && !*watchdog->APIOK) {
      add(alerts, critical, "watchdog-api", scope, "看门狗探测失败", "API 健康检查未通过");
    }
    if (watchdog->T > 0) {
      const double age = watchdogAgeSeconds(watchdog->T, now);
      if (age >= 600) {
        add(alerts, critical, "watchdog-stale-critical", scope, "看门狗心跳中断",
            formatDetail("已 ", 0, age, "s 未更新"));
      } else if (age >= 180) {
        add(alerts, warning, "watchdog-stale", scope, "看门狗心跳陈旧",
            formatDetail("已 ", 0, age, "s 未更新"));
      }
    }
  }

  const double disk = side->DiskPct;
  if (disk >= 90) {
    add(alerts, critical, "disk-critical", scope, "磁盘空间紧张", formatDetail("已使用 ", 1, disk, "%"));
  } else if (disk >= 80) {
    add(alerts, warning, "disk-warning", scope, "磁盘占用偏高", formatDetail("已使用 ", 1, disk, "%"));
  }

  if (const auto& fresh = side->Fresh) {
    const double snapshot = fresh->SnapshotAgeS;
    if (snapshot >= 300) {
      add(alerts, critical, "snapshot-critical", scope, "行情快照中断",
          formatDetail("最新快照已 ", 0, snapshot, "s"));
    } else if (snapshot >= 120) {
      add(alerts, warning, "snapshot-stale", scope, "行情快照陈旧",
          formatDetail("最新快照已 ", 0, snapshot, "s"));
    }
    const double news = fresh->NewsAgeS;
    if (news >= 3600) {
      add(alerts, critical, "news-critical", scope, "消息流中断", formatDetail("最新消息已 ", 0, news, "s"));
    } else if (news >= 900) {
      add(alerts, warning, "news-stale", scope, "消息流陈旧", formatDetail("最新消息已 ", 0, news, "s"));
    }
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
    add(alerts, AlertSeverity::Critical, "ops-offline", kScopeSource, "运维接口不可达", std::string(opsErr));
  }
  if (ops == nullptr) {
    return alerts;
  }

  evaluateSide(alerts, kScopeLocal, ops->Local, now);
  evaluateSide(alerts, kScopePeer, ops->Peer, now);

  if (alerts.empty()) {
    add(alerts, AlertSeverity::Ok, "all-healthy", kScopeBoth, "运行状态正常",
        "数据、磁盘、回撤与看门狗均在阈值内");
  }

  // std::string compares through char_traits<char>, which orders bytes as unsigned char: the
  // UTF-8 byte order the scopes are ranked by.
  std::sort(alerts.begin(), alerts.end(), [](const OpsAlert& a, const OpsAlert& b) {
    return std::tie(a.Severity, a.Scope, a.Code) < std::tie(b.Severity, b.Scope, b.Code);
  });
  return alerts;
}

}  // namespace korvane
