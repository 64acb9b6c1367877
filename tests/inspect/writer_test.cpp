/*
 * Checks the JSON output from the bottom up: quoting a string, single numbers and raw values,
 * nested layout, then whole records and the tab-separated alert lines. A JsonWriter is fed by a
 * sequence of calls and puts in commas, colons and indentation itself; text() is read at the end.
 * Each case gets a new writer, so its text holds that case alone.
 */
#include "json_writer.h"
#include "render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::inspect {
namespace {

// appendQuoted adds to the end of its target, quotes included, so starting from an empty string
// leaves just the quoted text.
std::string quoted(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

TEST(JsonWriter, QuotesStringsAsValidJson) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"本机 · …", "\"本机 · …\""},
      {"\xF0\x9F\x93\x88", "\"\xF0\x9F\x93\x88\""},  // four-byte sequence kept
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong slash, a surrogate,
      // a code point past U+10FFFF. Each bad byte becomes one U+FFFD.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xE4\xB8", R"("\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [text, want] : table) {
    EXPECT_EQ(quoted(text), want);
  }
}

TEST(JsonWriter, NumbersInShortestRoundTripForm) {
  // The shorter notation wins: 1e21 takes 5 characters against 22 digits, while 1699999700000 ties
  // at 13 with 1.6999997e+12 and stays plain. 0.1 + 0.2 needs 17 digits to read back as the same
  // double. JSON has no infinity or NaN, so both become null.
  const std::pair<double, std::string_view> table[] = {
      {0, "0"},
      {-0.0, "-0"},
      {42, "42"},
      {0.1, "0.1"},
      {-12.25, "-12.25"},
      {1700000000.5, "1700000000.5"},
      {1699999700000, "1699999700000"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, want] : table) {
    JsonWriter json;
    json.number(value);
    EXPECT_EQ(json.text(), want);
  }
}

TEST(JsonWriter, RawValuesLoseOnlyInsignificantWhiteSpace) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"", "null"},
      {"  17 ", "17"},
      {"{ \"a\" :\n [1, 2],\t\"b c\": \"x \\\" y\" }", R"({"a":[1,2],"b c":"x \" y"})"},
      {R"("ends with backslash \\" )", R"("ends with backslash \\")"},
  };
  for (const auto& [raw, want] : table) {
    JsonWriter json;
    json.raw(raw);
    EXPECT_EQ(json.text(), want);
  }
}

void writeSample(JsonWriter& json) {
  json.beginObject();
  json.key("a");
  // This is -(2^53 + 1), which a double cannot hold; passing through one would change the last
  // digit from 3 to 2.
  json.integer(-9'007'199'254'740'993);
  json.key("empty list");
  json.beginArray();
  // Closed with nothing inside: even the indented layout must keep it as [] on one line.
  json.endArray();
  json.key("list");
  json.beginArray();
  json.boolean(true);
  json.beginObject();
  json.endObject();
  // Follows a closed object, so the writer must have returned to the list's own state to put a
  // comma here.
  json.null();
  json.endArray();
  json.endObject();
}

TEST(JsonWriter, CompactAndIndentedLayout) {
  JsonWriter compact;
  writeSample(compact);
  EXPECT_EQ(compact.text(), R"({"a":-9007199254740993,"empty list":[],"list":[true,{},null]})");

  // `true` selects indentation: two spaces per level, a space after each colon and no newline at
  // the end.
  JsonWriter pretty(true);
  writeSample(pretty);
  EXPECT_EQ(pretty.text(),
            "{\n"
            "  \"a\": -9007199254740993,\n"
            "  \"empty list\": [],\n"
            "  \"list\": [\n"
            "    true,\n"
            "    {},\n"
            "    null\n"
            "  ]\n"
            "}");
}

TEST(RecordOutput, EmptyRecordsShowEveryMemberWithItsZeroValue) {
  JsonWriter ops;
  writeRecord(ops, api::OpsData{});
  EXPECT_EQ(ops.text(), R"({"t":0,"local":null,"peer":null})");

  api::OpsData sides;
  // Local must hold a value before its members can be reached through the arrow.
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

  JsonWriter paper;
  writeRecord(paper, api::PaperState{});
  EXPECT_EQ(paper.text(),
            R"({"account":{"equity":0,"upnl":0,"realized":0},"positions":[],"stats":{"n_trades":0,)"
            R"("win_rate":0},"engine":{"strategy_version":"","next_levs":{}},"equity_curve":[]})");
}

// Tabs separate the fields, so spaces inside one, as in "HTTP 502", do not split it.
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
  EXPECT_EQ(alertLines({}), "");
}

}  // namespace
}  // namespace korvane::inspect
