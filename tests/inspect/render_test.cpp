// korvane-inspect's output: the decoded records under their wire keys, and the alert lines.
#include "render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::inspect {
namespace {

// Absent optional parts must appear as null and not vanish, so a reader of the output always finds
// the same keys.
TEST(RecordOutput, EmptyRecordsShowEveryMemberWithItsZeroValue) {
  JsonWriter ops;
  writeRecord(ops, api::OpsData{});
  EXPECT_EQ(ops.text(), R"({"t":0,"local":null,"peer":null})");

  api::OpsData sides;
  // Each optional part is set to an empty value to bring out its own members. `peer` stays unset
  // and prints null, as does `api_ok` inside the watchdog, unlike the plain flags, which print
  // false.
  sides.Local = api::OpsSide{};
  sides.Local->Engine = api::Engine{};
  sides.Local->Watchdog = api::Watchdog{};
  sides.Local->F2b = api::F2BStats{};
  sides.Local->Fresh = api::Freshness{};
  JsonWriter full;
  writeRecord(full, sides);
  EXPECT_EQ(full.text(),
            R"({"t":0,"local":{"host":"","version":"","runtime":"","engine":{"equity":0,"upnl":0,)"
            R"("drawdown_pct":0,"n_trades":0,"win_rate":0,"positions":0,"auto":false,"halted":false},)"
            R"("watchdog":{"t":0,"api_ok":null,"actions":[]},"f2b":{"total":0},"disk_pct":0,)"
            R"("fresh":{"news_age_s":0,"snapshot_age_s":0}},"peer":null})");

  // Nothing needs setting here: the nested records print as objects, empty lists as [] and the
  // empty map as {}.
  JsonWriter paper;
  writeRecord(paper, api::PaperState{});
  EXPECT_EQ(paper.text(),
            R"({"account":{"equity":0,"upnl":0,"realized":0},"positions":[],"stats":{"n_trades":0,)"
            R"("win_rate":0},"engine":{"strategy_version":"","next_levs":{}},"equity_curve":[]})");
}

TEST(AlertOutput, OneTabSeparatedLinePerAlert) {
  const std::vector<OpsAlert> alerts = {
      {AlertSeverity::Critical, "ops-offline", "数据源", "运维接口不可达", "HTTP 502"},
      {AlertSeverity::Warning, "disk-warning", "本机", "磁盘占用偏高", "已使用 80.0%"},
      {AlertSeverity::Ok, "all-healthy", "双引擎", "运行状态正常", "数据、磁盘、回撤与看门狗均在阈值内"},
  };
  // Lines keep the order of the input and each ends in a newline, the last included. Severity
  // becomes a Chinese word; the other four fields are copied unchanged.
  EXPECT_EQ(alertLines(alerts),
            "严重\tops-offline\t数据源\t运维接口不可达\tHTTP 502\n"
            "警告\tdisk-warning\t本机\t磁盘占用偏高\t已使用 80.0%\n"
            "正常\tall-healthy\t双引擎\t运行状态正常\t数据、磁盘、回撤与看门狗均在阈值内\n");
  // No alerts give no text at all, not even a newline.
  EXPECT_EQ(alertLines({}), "");
}

}  // namespace
}  // namespace korvane::inspect
