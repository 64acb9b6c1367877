// Drives the real korvane-inspect binary: documents in files and on standard input, output,
// error text and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::Outcome;
using korvane::testing::readFile;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before a child process opens it. An existing file is truncated, which lets tests
// reuse a name; binary mode keeps the bytes as given.
void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test its own directory. file() puts documents there, and run() stores the child's
// standard input beside them before launching the binary, so removing the directory cleans up
// both.
class InspectCli : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep test processes running at the same time apart. A later
    // process can get the same id, so leftovers are removed before the directory is created.
    dir_ = fs::path(testing::TempDir()) / ("korvane-inspect-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path so that a call can stand directly in an argument list, as in run({kind,
  // file("bad.json", document)}). Calling it again with the same name replaces the earlier
  // content.
  fs::path file(const std::string& name, std::string_view text) {
    const fs::path path = dir_ / name;
    writeFile(path, text);
    return path;
  }

  // Runs the binary with `arguments`; standard input comes from `input` (empty when not given).
  Outcome run(const std::vector<std::string>& arguments, std::string_view input = {},
              const std::string& program = KORVANE_INSPECT) {
    // The program goes first as argv[0], followed by the caller's arguments. The file named
    // "stdin" is rewritten on each call, even for empty input, so no run sees the input of the one
    // before; a test document must not use that name.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return korvane::testing::runProgram(std::move(argv), file("stdin", input), dir_);
  }

  fs::path dir_;
};

// Lenient members, raw members, an absent side, milliseconds in the heartbeat.
constexpr std::string_view kOps = R"({
  "t": 1700000000.5,
  "local": {
    "host": "alpha", "version": "v1.2", "runtime": "3d",
    "engine": {"equity": 10234.5, "upnl": -12.25, "drawdown_pct": 12.5, "n_trades": [1, 2, 3],
               "win_rate": 0.55, "positions": "7", "auto": "yes", "halted": 0},
    "watchdog": {"t": 1699999700000, "api_ok": null, "actions": [ {"a" : 1} , "x y"]},
    "f2b": {"total": 12.9},
    "disk_pct": 81,
    "fresh": {"news_age_s": 30, "snapshot_age_s": 0.1}
  },
  "peer": null
})";

// The lenient members settle as follows: the three-element n_trades list becomes 3, the string "7"
// for positions becomes 0, "yes" becomes true, 0 becomes false and the total 12.9 is cut to 12.
// The heartbeat stays in milliseconds, and the raw actions list keeps its values but loses its
// spacing.
constexpr std::string_view kOpsRecord =
    R"({"t":1700000000.5,"local":{"host":"alpha","version":"v1.2","runtime":"3d","engine":{"equity":10234.5,)"
    R"("upnl":-12.25,"drawdown_pct":12.5,"n_trades":3,"win_rate":0.55,"positions":0,"auto":true,"halted":false},)"
    R"("watchdog":{"t":1699999700000,"api_ok":null,"actions":[{"a":1},"x y"]},"f2b":{"total":12},"disk_pct":81,)"
    R"("fresh":{"news_age_s":30,"snapshot_age_s":0.1}},"peer":null})"
    "\n";

// Raw ids of both kinds and none, escapes, a map given out of order, short and long curve points.
constexpr std::string_view kPaper = R"({
  "account": {"equity": 1000, "upnl": 1e-7, "realized": -3.75},
  "positions": [
    {"id": "p-1", "symbol": "BTCUSDT", "side": "long", "mode": "paper", "entry": 43000.1, "sl": 42000,
     "tp": 45000, "lev": 3, "margin": 100, "upnl": 5},
    {"id": 17, "symbol": "ETH\"USDT\n"},
    {}
  ],
  "stats": {"n_trades": 4, "win_rate": 55},
  "engine": {"strategy_version": "v9 策略", "next_levs": {
    "ZZZ": {"direction": "short"},
    "BTCUSDT": {"direction": "long", "gate_reason": "quality", "trend_pass": true, "funding_entry_pass": "on",
                "quality_entry_pass": false, "funding_rate": 0.0001, "funding_side_max": 0.0005,
                "quality_gate": {"by_direction": {"long": {"n": 10, "hit_rate": 0.6, "avg_edge_pct": 0.25}}}}}},
  "equity_curve": [[1, 2, 3], [5]]
})";

// An id keeps its JSON kind, so 17 stays a number and a missing one becomes null, while other
// absent members turn into empty strings, zeros or false. The map comes out sorted by key, with
// ZZZ last although it was given first. Curve points are forced to two values: [1,2,3] becomes
// [1,2] and [5] becomes [5,0]. Small numbers take exponent form, such as 0.0001 as 1e-04.
constexpr std::string_view kPaperRecord =
    R"({"account":{"equity":1000,"upnl":1e-07,"realized":-3.75},"positions":[)"
    R"({"id":"p-1","symbol":"BTCUSDT","side":"long","mode":"paper","entry":43000.1,"sl":42000,"tp":45000,)"
    R"("lev":3,"margin":100,"upnl":5},)"
    R"({"id":17,"symbol":"ETH\"USDT\n","side":"","mode":"","entry":0,"sl":0,"tp":0,"lev":0,"margin":0,"upnl":0},)"
    R"({"id":null,"symbol":"","side":"","mode":"","entry":0,"sl":0,"tp":0,"lev":0,"margin":0,"upnl":0}],)"
    R"("stats":{"n_trades":4,"win_rate":55},"engine":{"strategy_version":"v9 策略","next_levs":{)"
    R"("BTCUSDT":{"direction":"long","gate_reason":"quality","trend_pass":true,"funding_entry_pass":true,)"
    R"("quality_entry_pass":false,"funding_rate":1e-04,"funding_side_max":5e-04,)"
    R"("quality_gate":{"by_direction":{"long":{"n":10,"hit_rate":0.6,"avg_edge_pct":0.25}}}},)"
    R"("ZZZ":{"direction":"short","gate_reason":"","trend_pass":false,"funding_entry_pass":false,)"
    R"("quality_entry_pass":false,"funding_rate":0,"funding_side_max":0,"quality_gate":{"by_direction":{}}}}},)"
    R"("equity_curve":[[1,2],[5,0]]})"
    "\n";

// Sends each document through a file and through "-", expecting the same bytes from both, then
// feeds the output back in to show that decoding a record changes nothing more.
TEST_F(InspectCli, PrintsDecodedRecordsFromFilesAndStandardInput) {
  const std::tuple<std::string, std::string_view, std::string_view> table[] = {
      {"ops", kOps, kOpsRecord},
      {"paper", kPaper, kPaperRecord},
  };
  for (const auto& [kind, document, record] : table) {
    SCOPED_TRACE(kind);
    const auto fromFile = run({kind, file(kind + ".json", document)});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, record);
    EXPECT_EQ(fromFile.err, "");

    const auto fromInput = run({kind, "-"}, document);
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, record);

    // What it prints reads back as the same record, indented or not.
    const auto again = run({kind, "-"}, record);
    EXPECT_EQ(again.out, record);
    const auto pretty = run({"--pretty", kind, "-"}, document);
    EXPECT_EQ(pretty.status, 0);
    // The compact record holds a single real newline, at its end, so more than 20 of them shows
    // that the output was spread over lines.
    EXPECT_GT(std::count(pretty.out.begin(), pretty.out.end(), '\n'), 20);
    // Indentation must not alter the data: decoding the pretty text has to give the compact record
    // again.
    EXPECT_EQ(run({kind, "-"}, pretty.out).out, record);
  }
}

TEST_F(InspectCli, AlertsAtAFixedTime) {
  const fs::path ops = file("ops.json", kOps);
  // The heartbeat is 300 s old at second 1700000000; the fraction of --now is dropped.
  const auto alerts = run({"--alerts", "--now", "1700000000.9", "ops", ops});
  EXPECT_EQ(alerts.status, 0) << alerts.err;
  EXPECT_EQ(alerts.out,
            "严重\tnode-missing\t对端\t节点数据缺失\t聚合快照未返回该节点\n"
            "警告\tdisk-warning\t本机\t磁盘占用偏高\t已使用 81.0%\n"
            "警告\tdrawdown-warning\t本机\t回撤超过 12%\t当前回撤 12.50%\n"
            "警告\twatchdog-stale\t本机\t看门狗心跳陈旧\t已 300s 未更新\n");

  // Both sides need an engine object to count as present, but the absent watchdog and the peer's
  // absent disk figure raise nothing. A healthy result is one explicit line, not empty output.
  const auto healthy = run({"--alerts", "--now=1700000000", "ops", "-"},
                           R"({"local": {"engine": {}, "disk_pct": 10}, "peer": {"engine": {}}})");
  EXPECT_EQ(healthy.out, "正常\tall-healthy\t双引擎\t运行状态正常\t数据、磁盘、回撤与看门狗均在阈值内\n");

  // Without --now the clock decides: this heartbeat is decades old by any clock.
  const auto stale = run({"--alerts", "ops", "-"}, R"({"local": {"engine": {}, "watchdog": {"t": 1000}},
                                                       "peer": {"engine": {}}})");
  // The age depends on when the test runs, so only the text before the number is compared; rfind
  // with position 0 succeeds only for a match at the very start.
  EXPECT_EQ(stale.out.rfind("严重\twatchdog-stale-critical\t本机\t看门狗心跳中断\t已 ", 0), 0u) << stale.out;
}

TEST_F(InspectCli, DecodeFailuresPrintTheDashboardsErrorText) {
  const std::tuple<std::string, std::string_view> table[] = {
      {"ops", R"({"local": {"disk_pct": "85"}})"},  // wrong type in a plain member
      {"ops", "[1, 2]"},                           // a list is not the document
      {"ops", R"({"t": 1,)"},                       // cut short
      {"ops", ""},
      {"paper", R"({"positions": {"id": 1}})"},
      {"paper", R"({"account": {}} trailing)"},
  };
  for (const auto& [kind, document] : table) {
    SCOPED_TRACE(kind + ": " + std::string(document));
    // Each row overwrites bad.json. A decode failure must leave standard output empty, so a caller
    // never receives a partial record, and it exits with 1, not the 2 used for usage errors.
    const auto outcome = run({kind, file("bad.json", document)});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("JSON 解析失败: ", 0), 0u) << outcome.err;
    // Being longer than the prefix plus a newline means there is some text from the decoder in
    // between.
    EXPECT_GT(outcome.err.size(), std::string_view("JSON 解析失败: \n").size()) << "the decoder's text is missing";
    // The first newline must also be the last character, so the message is exactly one line. With
    // empty text both sides would equal npos; the prefix check above rules that case out.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
}

TEST_F(InspectCli, UnreadableSourcesFailClearly) {
  const fs::path missing = dir_ / "no-such.json";
  // The message must carry both the path and the system's reason, so a user can tell which file
  // was meant and why it failed.
  const auto absent = run({"ops", missing});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.out, "");
  EXPECT_NE(absent.err.find(missing.string()), std::string::npos) << absent.err;
  EXPECT_NE(absent.err.find("No such file"), std::string::npos) << absent.err;

  // A directory exists, so this is not the missing-file case: the failure has to be reported as a
  // read error and must not pass as an empty document.
  const auto directory = run({"paper", dir_});
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find("cannot read"), std::string::npos) << directory.err;
}

// The program alone, without the module that fetches URLs: files still work, and a URL fails
// with a reason instead of a crash.
TEST_F(InspectCli, WithoutTheFetchModuleOnlyUrlsFail) {
  const fs::path program = dir_ / "korvane-inspect";
  // Only the executable is copied, so the fetch module is not beside it in the new directory. The
  // copy keeps the file's permissions and can be run.
  fs::copy_file(KORVANE_INSPECT, program);
  // The empty braces stand for empty standard input and are needed only to reach the third
  // parameter, which replaces the default binary with the copy.
  const auto fromFile = run({"ops", file("ops.json", kOps)}, {}, program);
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, kOpsRecord);

  // The expected error is about loading the fetcher, so the run has to fail before a connection
  // matters and nothing needs to listen at that URL.
  const auto fromUrl = run({"ops", "https://127.0.0.1:1/data/ops.json"}, {}, program);
  EXPECT_EQ(fromUrl.status, 1);
  EXPECT_EQ(fromUrl.out, "");
  EXPECT_EQ(fromUrl.err.rfind("korvane-inspect: cannot load the URL fetcher: ", 0), 0u) << fromUrl.err;
  EXPECT_NE(fromUrl.err.find("korvane-inspect-fetch.so"), std::string::npos) << fromUrl.err;
}

TEST_F(InspectCli, UsageAndHelp) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"ops"}, {"orders", "x"}, {"--alerts", "paper", "x"}, {"--now", "x", "ops", "y"}, {"--verbose"}}) {
    // The files x and y are never created, yet the status must be 2 and not 1: the command line is
    // rejected before a source is opened. Usage text goes to standard error here, but to standard
    // output with status 0 when help is asked for.
    const auto outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2) << testing::PrintToString(arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("usage: korvane-inspect"), std::string::npos) << outcome.err;
  }
  const auto help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("usage: korvane-inspect"), std::string::npos);
  EXPECT_NE(help.out.find("--alerts"), std::string::npos);
}

// The shared sample documents are written for the moment 1765800000.
TEST_F(InspectCli, AlertsOfTheSharedSampleDocuments) {
  const fs::path fixtures = KORVANE_FIXTURES;
  // The expected order is severity first, then 对端 before 本机, then the alert id alphabetically. The
  // two sample sets fall on different sides of the critical limits: a disk at 84.2% warns and
  // 93.1% is critical, a heartbeat 240 s old warns and 900 s is critical. A node without an engine
  // summary is only a warning, whereas a node missing altogether is severe.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"ops_healthy.json", "正常\tall-healthy\t双引擎\t运行状态正常\t数据、磁盘、回撤与看门狗均在阈值内\n"},
      {"ops_warnings.json",
       "警告\tengine-missing\t对端\t引擎摘要缺失\t暂时无法评估账户风险\n"
       "警告\tnews-stale\t对端\t消息流陈旧\t最新消息已 1200s\n"
       "警告\tsnapshot-stale\t对端\t行情快照陈旧\t最新快照已 150s\n"
       "警告\tdisk-warning\t本机\t磁盘占用偏高\t已使用 84.2%\n"
       "警告\tdrawdown-warning\t本机\t回撤超过 12%\t当前回撤 13.50%\n"
       "警告\twatchdog-stale\t本机\t看门狗心跳陈旧\t已 240s 未更新\n"},
      {"ops_critical.json",
       "严重\tnode-missing\t对端\t节点数据缺失\t聚合快照未返回该节点\n"
       "严重\tdisk-critical\t本机\t磁盘空间紧张\t已使用 93.1%\n"
       "严重\tdrawdown-critical\t本机\t回撤超过 20%\t当前回撤 22.75%\n"
       "严重\tengine-halted\t本机\t策略已熔断\t自动策略处于 HALTED 状态\n"
       "严重\tnews-critical\t本机\t消息流中断\t最新消息已 4000s\n"
       "严重\tsnapshot-critical\t本机\t行情快照中断\t最新快照已 400s\n"
       "严重\twatchdog-api\t本机\t看门狗探测失败\tAPI 健康检查未通过\n"
       "严重\twatchdog-stale-critical\t本机\t看门狗心跳中断\t已 900s 未更新\n"},
  };
  for (const auto& [name, lines] : table) {
    SCOPED_TRACE(name);
    const auto outcome = run({"--alerts", "--now", "1765800000", "ops", fixtures / name});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, lines);
  }
}

// Every shared sample document that decodes prints a record that reads back unchanged: the
// output is valid JSON under the keys the decoder knows.
TEST_F(InspectCli, SampleDocumentsReadBackUnchanged) {
  const fs::path fixtures = KORVANE_FIXTURES;
  if (!fs::is_directory(fixtures)) GTEST_SKIP() << "no " << fixtures;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    const std::string name = entry.path().filename().string();
    // The file name prefix decides how a document is decoded; names with neither prefix get an
    // empty kind and are passed over, as are files that are not .json.
    const std::string kind = name.starts_with("ops") ? "ops" : name.starts_with("paper") ? "paper" : "";
    if (kind.empty() || entry.path().extension() != ".json") continue;
    SCOPED_TRACE(name);
    const auto first = run({kind, entry.path()});
    // A sample may be undecodable on purpose, but it must then fail in the documented way, with
    // status 1 and the decode message. Such files do not count as checked.
    if (first.status != 0) {
      EXPECT_EQ(first.status, 1);
      EXPECT_EQ(first.err.rfind("JSON 解析失败: ", 0), 0u) << first.err;
      continue;
    }
    // Compares the program's output with its own second pass, not with the sample, because
    // decoding may drop or normalise members the first time.
    const auto second = run({kind, "-"}, first.out);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    ++checked;
  }
  // Reports a skip when no sample was compared, so an empty directory does not look like a pass.
  if (checked == 0) GTEST_SKIP() << "no decodable sample documents in " << fixtures;
}

}  // namespace
