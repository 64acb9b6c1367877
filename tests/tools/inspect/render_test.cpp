// korvane-inspect's output: the decoded records under their wire keys, and the alert lines.
#include "render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/decode.h"

namespace korvane::inspect {
namespace {

// Pins the exact text that writeRecord and alertLines produce, and checks that written records can
// be decoded again. Empty records are compared with literal JSON, so key order and zero values
// count too. Fixtures and hand-written documents instead go through decode, write, decode and
// write, and the two written texts must agree. The alert test compares whole tab-separated lines.
TEST(RecordOutput, EmptyRecordsShowEveryMemberWithItsZeroValue) {
  JsonWriter ops;
  writeRecord(ops, api::OpsData{});
  EXPECT_EQ(ops.text(), R"({"t":0,"local":null,"peer":null})");

  // Only the local side is set, so one literal shows the zero members of present optionals and the
  // null of an unset one. Inside a present watchdog, api_ok is still null, which keeps "unknown"
  // apart from false.
  api::OpsData sides;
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

  // Empty lists and maps are written as [] and {}, not null.
  JsonWriter paper;
  writeRecord(paper, api::PaperState{});
  EXPECT_EQ(paper.text(),
            R"({"account":{"equity":0,"upnl":0,"realized":0},"positions":[],"stats":{"n_trades":0,)"
            R"("win_rate":0},"engine":{"strategy_version":"","next_levs":{}},"equity_curve":[]})");
}

// A file that cannot be opened yields an empty string here, with no failure of its own.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVANE_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output is written and the documents are read through the same wire schema, so what the
// inspector prints decodes into the same record: every key, raw member, count and flag included.
template <class Record, class Decode>
void expectReadsBack(const std::string& document, Decode decode) {
  Record first;
  // A decoder returns an error that tests true on failure. ASSERT leaves only this helper, so the
  // caller goes on to its next document.
  ASSERT_FALSE(decode(document, first));
  JsonWriter once;
  writeRecord(once, first);
  Record second;
  ASSERT_FALSE(decode(once.text(), second)) << once.text();
  JsonWriter twice;
  writeRecord(twice, second);
  // The two written texts are compared, not the source document, whose key case and loose values
  // may legitimately be written differently.
  EXPECT_EQ(twice.text(), once.text());
}

TEST(RecordOutput, ReadsBackAsTheSameRecord) {
  auto ops = [](const std::string& text, api::OpsData& out) { return api::decodeOps(text, out); };
  auto paper = [](const std::string& text, api::PaperState& out) { return api::decodePaper(text, out); };
  for (const char* name : {"ops_healthy.json", "ops_warnings.json", "ops_critical.json"}) {
    SCOPED_TRACE(name);
    expectReadsBack<api::OpsData>(fixture(name), ops);
  }
  expectReadsBack<api::PaperState>(fixture("paper_typical.json"), paper);
  // Keys in other letter case, loose flags and counts, a string id and raw actions.
  expectReadsBack<api::OpsData>(
      R"({"T":5,"LOCAL":{"Host":"a","engine":{"auto":"on","n_trades":[1,2],"POSITIONS":2.9},)"
      R"("watchdog":{"api_ok":"yes","actions":[{"a" : 1}, 2, "x"]}},"peer":null})",
      ops);
  // Mixes a string id with a numeric one, curve points of three numbers and of one, a flag given
  // as 1 and n as a list.
  expectReadsBack<api::PaperState>(
      R"({"positions":[{"id":"p-7","side":"long"},{"id":12}],"equity_curve":[[1,2,3],[4]],)"
      R"("engine":{"next_levs":{"BTCUSDT":{"quality_entry_pass":1,"quality_gate":{"by_direction":)"
      R"({"long":{"n":[1,1,1],"hit_rate":0.5}}}}}}})",
      paper);
}

TEST(AlertOutput, OneTabSeparatedLinePerAlert) {
  const std::vector<OpsAlert> alerts = {
      {AlertSeverity::Critical, "ops-offline", "数据源", "运维接口不可达", "HTTP 502"},
      {AlertSeverity::Warning, "disk-warning", "本机", "磁盘占用偏高", "已使用 80.0%"},
      {AlertSeverity::Ok, "all-healthy", "双引擎", "运行状态正常", "数据、磁盘、回撤与看门狗均在阈值内"},
  };
  EXPECT_EQ(alertLines(alerts),
            "严重\tops-offline\t数据源\t运维接口不可达\tHTTP 502\n"
            "警告\tdisk-warning\t本机\t磁盘占用偏高\t已使用 80.0%\n"
            "正常\tall-healthy\t双引擎\t运行状态正常\t数据、磁盘、回撤与看门狗均在阈值内\n");
  // No alerts give empty text, without a lone newline.
  EXPECT_EQ(alertLines({}), "");
}

}  // namespace
}  // namespace korvane::inspect
