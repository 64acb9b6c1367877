/*
 * Runs the ops and paper JSON decoders over fixture files and inline documents, and checks the
 * decoded values, the exact error text and the byte offsets. Documents that must decode go through
 * opsOf or paperOf, which record a failure with the input and the message. Documents that must be
 * refused go through opsError or paperError, which turn the result into text to compare. Most
 * cases sit in tables that pair a document with a check or an expected message, so a new rule
 * usually needs just a row. Each decode fills a fresh record, so no state passes from one case to
 * the next.
 */
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "api/decode.h"

namespace korvane::api {
namespace {

// Returns the file's bytes as one string. A file that cannot be opened is recorded as a failure
// and yields empty text, so the decode that follows fails as well, with the empty document error.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(KORVANE_FIXTURES_DIR) + "/" + name, std::ios::binary);
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be used
  // in a function that returns one. The same holds for the decode helpers below.
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Taking a string_view selects the copying overload of decodeOps, even when the caller passes a
// std::string. Tests of the std::string overload therefore call decodeOps directly. After a failed
// decode the record is still returned, in whatever state the decoder left it.
OpsData opsOf(std::string_view json) {
  OpsData out;
  std::optional<Error> err = decodeOps(json, out);
  EXPECT_FALSE(err) << json << "\n  -> " << (err ? err->text : "");
  return out;
}

PaperState paperOf(std::string_view json) {
  PaperState out;
  std::optional<Error> err = decodePaper(json, out);
  EXPECT_FALSE(err) << json << "\n  -> " << (err ? err->text : "");
  return out;
}

// Gives the error text, or the marker "(decoded)" when the document was accepted. A table row that
// expects an error then fails with a readable mismatch instead of dereferencing an empty optional.
std::string opsError(std::string_view json) {
  OpsData out;
  std::optional<Error> err = decodeOps(json, out);
  return err ? err->text : "(decoded)";
}

std::string paperError(std::string_view json) {
  PaperState out;
  std::optional<Error> err = decodePaper(json, out);
  return err ? err->text : "(decoded)";
}

TEST(DecodeFixturesTest, OpsDocuments) {
  // The fixture text is a temporary that is gone after this statement, while the record is read
  // below. The decoded strings must therefore be owned by the record and not point into the input.
  OpsData healthy = opsOf(readFixture("ops_healthy.json"));
  // Both sides are dereferenced right after this, so the test has to stop here if either is empty.
  ASSERT_TRUE(healthy.Local && healthy.Peer);
  const OpsSide& local = *healthy.Local;
  EXPECT_EQ(local.Host, "bj-node-01");
  EXPECT_EQ(local.Runtime, "go1.22 linux/amd64");
  ASSERT_TRUE(local.Engine && local.Watchdog && local.F2b && local.Fresh);
  EXPECT_DOUBLE_EQ(local.Engine->Equity, 12873.46);
  EXPECT_DOUBLE_EQ(local.Engine->DrawdownPct, 3.21);
  EXPECT_EQ(local.Engine->NTrades.value, 214);
  EXPECT_EQ(local.Engine->Positions.value, 2);  // a list counts its elements
  EXPECT_TRUE(local.Engine->Auto);
  EXPECT_FALSE(local.Engine->Halted);
  EXPECT_DOUBLE_EQ(local.Watchdog->T, 1765799970);
  ASSERT_TRUE(local.Watchdog->APIOK);
  EXPECT_TRUE(*local.Watchdog->APIOK);
  ASSERT_EQ(local.Watchdog->Actions.size(), 2u);
  // An action is kept as its JSON source text, with the spaces inside the object intact. A string
  // action keeps its quotes, as the next check shows.
  EXPECT_EQ(local.Watchdog->Actions[0], R"({"t": 1765796400, "kind": "restart", "target": "collector"})");
  EXPECT_EQ(local.Watchdog->Actions[1], R"("rotate-logs")");
  EXPECT_EQ(local.F2b->Total.value, 17);
  EXPECT_DOUBLE_EQ(local.DiskPct, 41.5);
  EXPECT_DOUBLE_EQ(local.Fresh->SnapshotAgeS, 15.5);
  const OpsSide& peer = *healthy.Peer;
  EXPECT_EQ(peer.Engine->NTrades.value, 209);
  EXPECT_TRUE(peer.Engine->Auto);
  EXPECT_FALSE(peer.Engine->Halted);  // the string "false"
  // Thirteen digits here against ten for the local side: the decoder does not bring the two times
  // to one scale, so code that compares them has to allow for that.
  EXPECT_DOUBLE_EQ(peer.Watchdog->T, 1765799955000);
  EXPECT_TRUE(*peer.Watchdog->APIOK);
  EXPECT_TRUE(peer.Watchdog->Actions.empty());
  EXPECT_EQ(peer.F2b->Total.value, 0);  // the string "3" is not a count

  OpsData warnings = opsOf(readFixture("ops_warnings.json"));
  ASSERT_TRUE(warnings.Local && warnings.Peer);
  EXPECT_FALSE(warnings.Local->Watchdog->APIOK);  // null: no verdict
  EXPECT_EQ(warnings.Local->Engine->NTrades.value, 0);
  EXPECT_DOUBLE_EQ(warnings.Local->DiskPct, 84.2);
  // A side without this record holds an empty one, not one filled with zeros. Readers can so tell
  // "no engine" from an engine with no trades, which is the local side's case above.
  EXPECT_FALSE(warnings.Peer->Engine);
  EXPECT_FALSE(warnings.Peer->F2b);
  EXPECT_FALSE(warnings.Peer->Watchdog->APIOK);  // key absent
  EXPECT_TRUE(warnings.Peer->Watchdog->Actions.empty());

  OpsData critical = opsOf(readFixture("ops_critical.json"));
  ASSERT_TRUE(critical.Local);
  EXPECT_FALSE(critical.Peer);
  EXPECT_TRUE(critical.Local->Engine->Halted);
  EXPECT_TRUE(critical.Local->Engine->Auto);
  // The dereference matters: the verdict is present and false here, whereas the same macro without
  // the star in the warnings document tests that there is no verdict at all.
  EXPECT_FALSE(*critical.Local->Watchdog->APIOK);
  EXPECT_EQ(critical.Local->F2b->Total.value, 3);
  ASSERT_EQ(critical.Local->Watchdog->Actions.size(), 3u);
  // A null in the list still counts as an action and is kept as the four letters, so the list has
  // as many entries as the document.
  EXPECT_EQ(critical.Local->Watchdog->Actions[2], "null");
}

TEST(DecodeFixturesTest, PaperDocument) {
  PaperState paper = paperOf(readFixture("paper_typical.json"));
  EXPECT_DOUBLE_EQ(paper.Account.Equity, 12982.33);
  EXPECT_DOUBLE_EQ(paper.Account.Realized, 1795.64);
  ASSERT_EQ(paper.Positions.size(), 3u);
  // Ids are raw JSON text too. A numeric id is bare digits and a string id keeps its quotes, so
  // 1042 and "1042" would stay two different ids.
  EXPECT_EQ(paper.Positions[0].ID, "1042");
  EXPECT_EQ(paper.Positions[1].ID, R"("p-1043")");
  EXPECT_EQ(paper.Positions[1].Side, "short");
  EXPECT_DOUBLE_EQ(paper.Positions[1].SL, 3712.35);
  EXPECT_EQ(paper.Positions[2].Mode, "shadow");
  EXPECT_EQ(paper.Stats.NTrades.value, 87);
  EXPECT_EQ(paper.Engine.StrategyVersion, "lev-ladder-3.2");
  // Checked before at(), which throws on a missing key; this way a missing symbol is reported as a
  // plain test failure.
  ASSERT_EQ(paper.Engine.NextLevs.count("BTCUSDT"), 1u);
  const NextLevel& btc = paper.Engine.NextLevs.at("BTCUSDT");
  EXPECT_EQ(btc.Direction, "long");
  EXPECT_TRUE(btc.TrendPass);
  EXPECT_FALSE(btc.FundingPass);
  EXPECT_TRUE(btc.QualityPass);
  EXPECT_DOUBLE_EQ(btc.FundingRate, 0.00031);
  ASSERT_EQ(btc.QualityGate.ByDirection.size(), 2u);
  EXPECT_EQ(btc.QualityGate.ByDirection.at("long").N.value, 52);
  EXPECT_DOUBLE_EQ(btc.QualityGate.ByDirection.at("short").HitRate, 0.5143);
  ASSERT_EQ(paper.EquityCurve.size(), 25u);
  // First and last points are checked together with the count, which shows that the curve keeps
  // the document's order.
  EXPECT_EQ(paper.EquityCurve.front()[0], 1765713600);
  EXPECT_EQ(paper.EquityCurve.back()[1], 12982.33);
}

// Every strict prefix of a document is malformed and must fail cleanly, never crash or pass.
TEST(DecodeFixturesTest, EveryTruncationFails) {
  for (const char* name : {"ops_critical.json", "paper_typical.json"}) {
    // White space at the end has to go first. A prefix that lost just the final newline would
    // still be a complete document and would decode, breaking the rule tested here.
    std::string text = readFixture(name);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // Starts at the empty prefix and stops one byte short of the whole text, which is itself
    // valid. Each cut is decoded from its start, so the cost grows with the square of the
    // fixture's size.
    for (std::size_t n = 0; n < text.size(); ++n) {
      std::string prefix = text.substr(0, n);
      OpsData ops;
      PaperState paper;
      // The fixture's name picks the decoder. The prefix is a std::string, so these calls use the
      // std::string overload, unlike those made through opsOf and opsError.
      bool failed = std::string(name).starts_with("ops") ? decodeOps(prefix, ops).has_value()
                                                         : decodePaper(prefix, paper).has_value();
      EXPECT_TRUE(failed) << name << " cut at " << n;
    }
  }
}

// One accepted document and what must hold for its record. A std::function is used so that a row
// can carry either a plain lambda or one that has captured its expected value.
struct OpsCase {
  std::string_view json;
  std::function<void(const OpsData&)> check;
};

TEST(DecodeOpsTest, LenientAndStandardRules) {
  // These helpers build a check for one member. The expected value is captured by copy because the
  // helper's parameter is gone by the time the loop runs the check.
  auto diskPct = [](double want) {
    return [want](const OpsData& d) {
      ASSERT_TRUE(d.Local);
      // Exact equality, not the few units of tolerance that EXPECT_DOUBLE_EQ allows. The
      // long-digit rows depend on it: 0.29999999999999998890 must give the very double that 0.3
      // gives.
      EXPECT_EQ(d.Local->DiskPct, want);
    };
  };
  auto halted = [](bool want) {
    return [want](const OpsData& d) { EXPECT_EQ(d.Local->Engine->Halted.value, want); };
  };
  auto trades = [](std::int64_t want) {
    return [want](const OpsData& d) { EXPECT_EQ(d.Local->Engine->NTrades.value, want); };
  };
  // Covers three outcomes: true, false and no verdict, the last written as std::nullopt.
  auto apiOk = [](std::optional<bool> want) {
    return [want](const OpsData& d) {
      ASSERT_TRUE(d.Local->Watchdog);
      const auto& got = d.Local->Watchdog->APIOK;
      // Presence is compared first and ends the check on a mismatch, so the value below is read
      // only when both sides have one.
      ASSERT_EQ(got.has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(got->value, *want);
      }
    };
  };
  auto host = [](std::string_view want) {
    return [want](const OpsData& d) { EXPECT_EQ(d.Local->Host, want); };
  };
  // Negative zero equals zero in this comparison, so the row for -1e-400 says nothing about the
  // sign. The row for -0 uses signbit for that reason.
  auto time = [](double want) { return [want](const OpsData& d) { EXPECT_EQ(d.T, want); }; };

  // Every row must decode without error. The effect of null depends on the member: a plain number
  // or string keeps what it had, so disk_pct 5 followed by null stays 5, while a side, the actions
  // list and api_ok are emptied. The lenient flags and counts differ again in that a repeated
  // value overwrites: halted true followed by [true] ends as false.
  const OpsCase cases[] = {
      // null and absence
      {"null", [](const OpsData& d) { EXPECT_FALSE(d.Local || d.Peer); }},
      {" \n null \t", [](const OpsData& d) { EXPECT_FALSE(d.Local || d.Peer); }},
      {"null\n", [](const OpsData& d) { EXPECT_FALSE(d.Local || d.Peer); }},  // one byte after it
      {"null ", [](const OpsData& d) { EXPECT_FALSE(d.Local || d.Peer); }},
      {R"({"local":null,"peer":{}})", [](const OpsData& d) { EXPECT_FALSE(d.Local); EXPECT_TRUE(d.Peer); }},
      {R"({"local":{"disk_pct":null}})", diskPct(0)},
      {R"({"local":{"disk_pct":5,"disk_pct":null}})", diskPct(5)},  // null keeps a plain member
      {R"({"local":{"host":"a","host":null}})", host("a")},
      {R"({"local":{"host":"a"},"local":null})", [](const OpsData& d) { EXPECT_FALSE(d.Local); }},
      // keys: exact, folded, escaped, unknown
      {R"({"local":{"DISK_PCT":85}})", diskPct(85)},
      {R"({"LoCaL":{"Disk_Pct":1}})", diskPct(1)},
      {R"({"local":{"dis\u212A_pct":7}})", diskPct(7)},  // KELVIN SIGN folds to k
      {R"({"local":{"di\u017Fk_pct":8}})", diskPct(8)},  // LONG S folds to s
      {"{\"local\":{\"di\xC5\xBFk_pct\":9}}", diskPct(9)},
      {R"({"local":{"disk\u005fpct":10}})", diskPct(10)},
      {R"({"local":{"disk-pct":11,"disk_pct ":12,"diskpct":13}})", diskPct(0)},
      {R"({"local":{"d\u0131sk_pct":14}})", diskPct(0)},  // dotless i does not fold here
      {R"({"local":{"disk_pct":1,"DISK_PCT":2}})", diskPct(2)},  // last wins, folded or not
      {R"({"local":{"DISK_PCT":2,"disk_pct":1}})", diskPct(1)},
      {R"({"local":{"x":1e400,"y":[{"z":[true,false,null,"\ud800",-0.0e-5]}],"disk_pct":3}})", diskPct(3)},
      // duplicate records merge into what is there
      {R"({"local":{"host":"a","disk_pct":5},"local":{"host":"b"}})",
       [](const OpsData& d) { EXPECT_EQ(d.Local->Host, "b"); EXPECT_EQ(d.Local->DiskPct, 5); }},
      // numbers
      {R"({"t":123456789012345678901234567890})", time(1.2345678901234568e29)},
      {R"({"t":-1e-400})", time(0)},
      {R"({"t":1e0000000000000000000001})", time(10)},
      {R"({"t":1.7976931348623157e308})", time(1.7976931348623157e308)},
      {R"({"t":1E+2})", time(100)},
      // more significant digits than 64 bits hold, in every plain number member
      {R"({"t":0.99999999999999999999})", time(1)},
      {R"({"local":{"disk_pct":0.29999999999999998890}})", diskPct(0.3)},
      {R"({"t":-0.99999999999999999999e2})", time(-100)},
      {R"({"t":18446744073709551616.5})", time(18446744073709551616.0)},
      {R"({"t":0.1000000000000000055511151231257827})", time(0.1)},
      {R"({"local":{"engine":{"equity":12873.46000000000000000001}}})",
       [](const OpsData& d) { EXPECT_EQ(d.Local->Engine->Equity, 12873.46); }},
      {R"({"local":{"fresh":{"news_age_s":0.99999999999999999999,"snapshot_age_s":5.0000000000000000000001}}})",
       [](const OpsData& d) {
         // The input is far closer to 1 than to the largest double below it, which is about
         // 1.1e-16 less, so correct rounding gives exactly 1. Cutting off the surplus digits
         // instead could land on the lower neighbour.
         EXPECT_EQ(d.Local->Fresh->NewsAgeS, 1);
         EXPECT_EQ(d.Local->Fresh->SnapshotAgeS, 5);
       }},
      {R"({"t":-0})", [](const OpsData& d) { EXPECT_TRUE(std::signbit(d.T)); }},
      // strings
      {R"({"local":{"host":"\ud800x\u00e9\"\/"}})", host("\xEF\xBF\xBDx\xC3\xA9\"/")},
      {R"({"local":{"host":"\ud83d\ude80"}})", host("\xF0\x9F\x9A\x80")},
      {"{\"local\":{\"host\":\"a\xFF" "b\"}}", host("a\xEF\xBF\xBD" "b")},  // invalid UTF-8 replaced
      {R"({"local":{"host":"本机 node"}})", host("本机 node")},
      // lenient flags and counts, through the member hooks
      {R"({"local":{"engine":{"halted":2}}})", halted(true)},
      {R"({"local":{"engine":{"halted":"2"}}})", halted(false)},
      {R"({"local":{"engine":{"halted":{}}}})", halted(false)},
      {R"({"local":{"engine":{"halted":"YES"}}})", halted(true)},
      {R"({"local":{"engine":{"halted":"\u0020yes\u00a0"}}})", halted(true)},
      {R"({"local":{"engine":{"halted":null}}})", halted(false)},
      {R"({"local":{"engine":{"halted":true,"halted":[true]}}})", halted(false)},
      {R"({"local":{"engine":{"halted":1e400}}})", halted(false)},
      {R"({"local":{"engine":{"n_trades":12.9}}})", trades(12)},
      {R"({"local":{"engine":{"n_trades":-3.5}}})", trades(-3)},
      {R"({"local":{"engine":{"n_trades":"12"}}})", trades(0)},
      {R"({"local":{"engine":{"n_trades":null}}})", trades(0)},
      {R"({"local":{"engine":{"n_trades":[{},{"a":[1, 2]}]}}})", trades(2)},
      {R"({"local":{"engine":{"n_trades":[]}}})", trades(0)},
      {R"({"local":{"engine":{"n_trades":[1e400]}}})", trades(0)},
      {R"({"local":{"engine":{"n_trades":1e300}}})", trades(std::numeric_limits<std::int64_t>::max())},
      {R"({"local":{"watchdog":{"api_ok":null}}})", apiOk(std::nullopt)},
      {R"({"local":{"watchdog":{}}})", apiOk(std::nullopt)},
      {R"({"local":{"watchdog":{"api_ok":"no"}}})", apiOk(false)},
      {R"({"local":{"watchdog":{"api_ok":" On "}}})", apiOk(true)},
      {R"({"local":{"watchdog":{"api_ok":{}}}})", apiOk(false)},
      {R"({"local":{"watchdog":{"api_ok":true,"api_ok":null}}})", apiOk(std::nullopt)},
      // raw members keep the value's exact text
      {R"({"local":{"watchdog":{"actions":[ 1.50 , "a\n" , {"k": [1, 2] } ,null,[ ]]}}})",
       [](const OpsData& d) {
         const auto& actions = d.Local->Watchdog->Actions;
         // Ends this check before an index could run past the list; the table's remaining rows
         // still run.
         ASSERT_EQ(actions.size(), 5u);
         EXPECT_EQ(actions[0], "1.50");
         EXPECT_EQ(actions[1], R"("a\n")");
         // Spaces around an element are dropped but those inside it stay, here the one before the
         // closing brace. In the same way 1.50 keeps its trailing zero.
         EXPECT_EQ(actions[2], R"({"k": [1, 2] })");
         EXPECT_EQ(actions[3], "null");
         EXPECT_EQ(actions[4], "[ ]");
       }},
      {R"({"local":{"watchdog":{"actions":[1,2,3],"actions":[4]}}})",
       [](const OpsData& d) { EXPECT_EQ(d.Local->Watchdog->Actions, std::vector<std::string>{"4"}); }},
      {R"({"local":{"watchdog":{"actions":[1],"actions":null}}})",
       [](const OpsData& d) { EXPECT_TRUE(d.Local->Watchdog->Actions.empty()); }},
  };
  for (const auto& c : cases) {
    // Adds the document to any failure inside the check. Without it, rows that share a helper
    // would all report the same source line and could not be told apart.
    SCOPED_TRACE(c.json);
    c.check(opsOf(c.json));
  }
}

// A document that must be refused and the full message expected for it, shared by the ops and
// paper tests.
struct FailureCase {
  std::string_view json;
  std::string_view error;
};

TEST(DecodeOpsTest, FailuresNameWhereAndWhat) {
  // Offsets count bytes from zero, and a bad number, string or literal is reported where it
  // starts: the value in {"x":01} begins at byte 5. Paths use the member's own spelling, so
  // DISK_PCT is reported as local.disk_pct. A wrong type at the top level wins over later damage,
  // as the unclosed [1,2 shows.
  const FailureCase cases[] = {
      // wrong JSON types in plain members
      {R"({"local":{"disk_pct":"85"}})", "local.disk_pct: expected number, found string"},
      {R"({"local":{"DISK_PCT":true}})", "local.disk_pct: expected number, found boolean"},
      {R"({"local":{"host":5}})", "local.host: expected string, found number"},
      {R"({"local":{"host":["a"]}})", "local.host: expected string, found array"},
      {R"({"local":true})", "local: expected object, found boolean"},
      {R"({"peer":"x"})", "peer: expected object, found string"},
      {R"({"local":{"engine":[]}})", "local.engine: expected object, found array"},
      {R"({"local":{"engine":{"equity":{}}}})", "local.engine.equity: expected number, found object"},
      {R"({"local":{"watchdog":{"actions":{}}}})", "local.watchdog.actions: expected array, found object"},
      {R"({"local":{"watchdog":{"actions":"a"}}})", "local.watchdog.actions: expected array, found string"},
      {R"({"local":{"fresh":{"news_age_s":[]}}})", "local.fresh.news_age_s: expected number, found array"},
      {R"({"local":{"f2b":7}})", "local.f2b: expected object, found number"},
      {R"({"t":1e400})", "t: number 1e400 out of range"},
      {R"({"t":-2e308})", "t: number -2e308 out of range"},
      {"[]", "top level: expected object, found array"},
      {"[1,2", "top level: expected object, found array"},
      {R"("ops")", "top level: expected object, found string"},
      {"12", "top level: expected object, found number"},
      {"true", "top level: expected object, found boolean"},
      // malformed JSON, also where nothing is read
      {"", "invalid JSON: empty document"},
      {" \r\n", "invalid JSON: empty document"},
      {R"({"t":1} x)", "invalid JSON at byte 8: unexpected data after the top-level value"},
      {R"({"t":1)", "invalid JSON at byte 6: unclosed object"},  // cut off: where the input ended
      {R"(  {"x":{"y":"}"},"t":[1)", "invalid JSON at byte 23: unclosed object"},
      {R"({"x":{"y":1})", "invalid JSON at byte 12: missing or misplaced comma, colon or bracket"},
      {R"({"x":1] x)", "invalid JSON at byte 6: missing or misplaced comma, colon or bracket"},
      {"null\n\n x", "invalid JSON at byte 7: unexpected data after the top-level value"},
      // a value followed by ':' is not a key, whatever its kind and whether or not it is read
      {R"({"a":"b":"c"},"t":5})", "invalid JSON at byte 8: missing or misplaced comma, colon or bracket"},
      {R"({"local":{"host":"x":{}}},"t":5})", "invalid JSON at byte 20: missing or misplaced comma, colon or bracket"},
      {R"({"local":{"watchdog":{"actions":[{"a":"b":{}}]}}})",
       "invalid JSON at byte 41: missing or misplaced comma, colon or bracket"},
      {R"({"local":{"watchdog":{"actions":["a":{}]}},"t":5})",
       "invalid JSON at byte 36: missing or misplaced comma, colon or bracket"},
      {R"({"local":{"engine":{"auto":"on":1}}})", "invalid JSON at byte 31: missing or misplaced comma, colon or bracket"},
      {R"({"local":{"watchdog":{"api_ok":"x":1}}})", "invalid JSON at byte 34: missing or misplaced comma, colon or bracket"},
      {R"({"local":{"host":null:1}})", "invalid JSON at byte 21: missing or misplaced comma, colon or bracket"},
      {R"({"a":1:2,"t":5})", "invalid JSON at byte 6: missing or misplaced comma, colon or bracket"},
      {R"({"a":true:"b","t":5})", "invalid JSON at byte 9: missing or misplaced comma, colon or bracket"},
      {R"({"t":5:"b"})", "invalid JSON at byte 6: missing or misplaced comma, colon or bracket"},
      {R"({"t":1}{})", "invalid JSON at byte 7: unexpected data after the top-level value"},
      {"null null", "invalid JSON at byte 5: unexpected data after the top-level value"},
      {"nul", "invalid JSON at byte 0: malformed literal"},
      {R"({"x":tru})", "invalid JSON at byte 5: malformed literal"},
      {R"({"x":[1 2]})", "invalid JSON at byte 8: missing or misplaced comma, colon or bracket"},
      {R"({"x":01})", "invalid JSON at byte 5: malformed number"},
      {R"({"x":-})", "invalid JSON at byte 5: malformed number"},
      {R"({"x":1.})", "invalid JSON at byte 5: malformed number"},
      {R"({"x":"\q"})", "invalid JSON at byte 5: malformed string"},
      {R"({"x":"\u00G0"})", "invalid JSON at byte 5: malformed string"},
      {R"({"x":"a"b})", "invalid JSON at byte 8: missing or misplaced comma, colon or bracket"},
      {R"({"x\z":1})", "invalid JSON at byte 1: malformed key"},
      {R"({"x":'a'})", "invalid JSON at byte 5: unexpected character"},
      {"\xEF\xBB\xBF{}", "invalid JSON at byte 0: unexpected character"},  // no byte-order mark
      {"{\"t\":1,\f\"x\":2}", "invalid JSON at byte 7: missing or misplaced comma, colon or bracket"},
      {"{\"t\":1\v}", "invalid JSON at byte 5: malformed number"},  // only JSON's four spaces
  };
  for (const auto& c : cases) EXPECT_EQ(opsError(c.json), c.error) << c.json;

  // Malformed JSON that the reader reports on its own terms: only that it fails as invalid JSON.
  for (std::string_view json :
       {R"({"t":1,})", R"({"t":1)", R"({"t" 1})", R"({"x":{"a" 1}})", R"({"x":[1,]})", R"({"x":[,1]})",
        R"({"x":{"a":1,}})", R"({"x":[1}})", R"({"t":1}])", R"({"x":"abc)", "{\"x\":\"a\x01\"}", R"({1:2})",
        R"({"local":{"engine":{"halted":{"a":[1 2]}}}})", R"({"local":{"watchdog":{"actions":[{"a" 1}]}}})",
        "{\"x\":\xFF}", "{\"t\":1}\xC3"}) {
    // An accepted document gives "(decoded)" and a type error gives a path, so neither passes this
    // prefix test.
    EXPECT_TRUE(opsError(json).starts_with("invalid JSON")) << json << " -> " << opsError(json);
  }
}

TEST(DecodeOpsTest, NestingIsBoundedWithoutRecursingIntoHostileDepth) {
  // Opens and closes the same number of arrays inside one object, so depth is the only thing that
  // can be wrong with the result.
  auto nested = [](int levels) {
    return R"({"x":)" + std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']') + "}";
  };
  EXPECT_EQ(opsError(nested(1023)), "(decoded)");  // with the top-level object: 1024 levels
  // The first bracket is at byte 5 and is level 2, since the object is level 1. The 1024th bracket
  // is then level 1025, at byte 5 + 1023 = 1028, and that is the one refused.
  EXPECT_EQ(opsError(nested(1024)), "invalid JSON at byte 1028: nested deeper than 1024 levels");
  // 8 << 20 is 8388608 brackets. A decoder that used a stack frame for each level would exhaust
  // the stack long before the end.
  std::string hostile(8 << 20, '[');
  // The brackets are never closed and far exceed the bound, yet the type error is what is
  // reported. In the next check the same brackets sit under an unread key, and there the depth
  // bound applies.
  EXPECT_EQ(opsError(hostile), "top level: expected object, found array");
  EXPECT_EQ(opsError(R"({"x":)" + hostile + "}"), "invalid JSON at byte 1028: nested deeper than 1024 levels");
}

TEST(DecodeOpsTest, InPlaceAndCopyingEntryPointsAgree) {
  const std::string fixture = readFixture("ops_healthy.json");
  // A string with at least decodePadding() bytes of spare capacity. Its counterpart below asks for
  // none, though shrink_to_fit is a request that the library may ignore.
  std::string roomy = fixture;
  roomy.reserve(fixture.size() + decodePadding());
  std::string tight;
  tight.assign(fixture);
  tight.shrink_to_fit();
  // Pointers, because a list of strings would copy them, and a copy does not take over the
  // reserved capacity that this test is about.
  for (const std::string* text : {&roomy, &tight}) {
    OpsData out;
    ASSERT_FALSE(decodeOps(*text, out));
    ASSERT_TRUE(out.Peer);
    EXPECT_EQ(out.Peer->Host, "sg-node-02");
  }
  OpsData out;
  // The std::string overload must also report an error when the buffer has room. The value is a
  // string where a number belongs.
  std::string failing = R"({"local":{"disk_pct":"85"}})";
  failing.reserve(failing.size() + decodePadding());
  ASSERT_TRUE(decodeOps(failing, out));

  // Bytes past the end, in the spare capacity, are never part of the document.
  for (std::string_view json : {R"({"t":12})", "12", R"({"local":{"host":"ab"}})"}) {
    // Fills the text's place and the spare room with nines, writes the document over the front and
    // then shortens the string. Shortening leaves the capacity alone, so nines remain in memory
    // just after the terminator. A decoder that ran on into them could turn 12 into a longer
    // number.
    std::string body(json.size() + decodePadding(), '9');
    body.replace(0, json.size(), json);
    body.resize(json.size());
    OpsData decoded;
    std::optional<Error> err = decodeOps(body, decoded);
    // Of the three documents only the bare 12 must fail, as the top level has to be an object.
    EXPECT_EQ(err.has_value(), json == "12") << json;
    if (json == R"({"t":12})") {
      EXPECT_EQ(decoded.T, 12);
    }
    if (decoded.Local) {
      EXPECT_EQ(decoded.Local->Host, "ab");
    }
  }
}

// The paper counterpart of OpsCase, with the same rules for its rows.
struct PaperCase {
  std::string_view json;
  std::function<void(const PaperState&)> check;
};

TEST(DecodePaperTest, NestedRecordsListsMapsAndPairs) {
  // Compares the whole curve at once, so a missing, extra or reordered point fails too.
  auto curve = [](std::vector<EquityPoint> want) {
    return [want](const PaperState& p) { EXPECT_EQ(p.EquityCurve, want); };
  };
  // Collects the ids in order before comparing. A null id gives the text "null", whereas an absent
  // one gives an empty string.
  auto ids = [](std::vector<std::string> want) {
    return [want](const PaperState& p) {
      std::vector<std::string> got;
      for (const auto& position : p.Positions) got.push_back(position.ID);
      EXPECT_EQ(got, want);
    };
  };
  const PaperCase cases[] = {
      {R"({"account":null,"stats":null,"engine":null,"positions":null,"equity_curve":null})",
       [](const PaperState& p) {
         EXPECT_EQ(p.Account.Equity, 0);
         EXPECT_EQ(p.Stats.NTrades.value, 0);
         EXPECT_TRUE(p.Engine.NextLevs.empty());
         EXPECT_TRUE(p.Positions.empty());
         EXPECT_TRUE(p.EquityCurve.empty());
       }},
      {R"({"account":{"equity":5},"account":null})", [](const PaperState& p) { EXPECT_EQ(p.Account.Equity, 5); }},
      {R"({"account":{"equity":5},"account":{"upnl":1}})",
       [](const PaperState& p) { EXPECT_EQ(p.Account.Equity, 5); EXPECT_EQ(p.Account.Upnl, 1); }},
      // the pair rule
      {R"({"equity_curve":[[1,2,3],[5]]})", curve({{1, 2}, {5, 0}})},
      {R"({"equity_curve":[null,[null,4],[]]})", curve({{0, 0}, {0, 4}, {0, 0}})},
      {R"({"equity_curve":[[1,2,"x",{"a":[]},null]]})", curve({{1, 2}})},  // extras only checked as JSON
      {R"({"equity_curve":[[1,2],[3,4]],"equity_curve":[[5]]})", curve({{5, 0}})},
      {R"({"equity_curve":[]})", curve({})},
      // raw ids
      {R"({"positions":[{"id":1042},{"id":"p-1"},{"id":null},{},{"id":{"a": 1}},{"id":1.50}]})",
       ids({"1042", R"("p-1")", "null", "", R"({"a": 1})", "1.50"})},
      {R"({"positions":[null,{"symbol":"X"}]})",
       [](const PaperState& p) {
         // A null element still takes its place as a default record, so positions keep the indexes
         // they have in the document.
         ASSERT_EQ(p.Positions.size(), 2u);
         EXPECT_EQ(p.Positions[0].Symbol, "");
         EXPECT_EQ(p.Positions[1].Symbol, "X");
       }},
      // a repeated list decodes into the elements already there
      {R"({"positions":[{"symbol":"A","entry":1},{"symbol":"C"}],"positions":[{"symbol":"B"}]})",
       [](const PaperState& p) {
         ASSERT_EQ(p.Positions.size(), 1u);
         EXPECT_EQ(p.Positions[0].Symbol, "B");
         // The second list gives no entry, so the 1 from the first list's element remains although
         // the symbol changed from A to B. Curve points behave differently: [1,2] replaced by [5]
         // becomes 5 and 0, not 5 and 2.
         EXPECT_EQ(p.Positions[0].Entry, 1);
       }},
      // maps: exact keys, null entries, duplicates replaced whole
      {R"({"engine":{"next_levs":{"BTCUSDT":{"direction":"long"},"btcusdt":null}}})",
       [](const PaperState& p) {
         // Symbols that differ only in case are two entries, although member names such as
         // disk_pct match in any case.
         ASSERT_EQ(p.Engine.NextLevs.size(), 2u);
         EXPECT_EQ(p.Engine.NextLevs.at("BTCUSDT").Direction, "long");
         EXPECT_EQ(p.Engine.NextLevs.at("btcusdt").Direction, "");
       }},
      {R"({"engine":{"next_levs":{"A":{"direction":"long","funding_rate":1},"A":{"direction":"short"}}}})",
       [](const PaperState& p) {
         EXPECT_EQ(p.Engine.NextLevs.at("A").Direction, "short");
         // The rate of 1 from the first "A" is gone, where a repeated list element or nested
         // record would have kept it.
         EXPECT_EQ(p.Engine.NextLevs.at("A").FundingRate, 0);
       }},
      {R"({"engine":{"next_levs":{"A":{}},"next_levs":{"B":{}}}})",
       [](const PaperState& p) { EXPECT_EQ(p.Engine.NextLevs.size(), 2u); }},
      {R"({"engine":{"next_levs":{"A":{}},"next_levs":null}})",
       [](const PaperState& p) { EXPECT_TRUE(p.Engine.NextLevs.empty()); }},
      {R"({"engine":{"next_levs":{"\u0041\ud800":{"QUALITY_ENTRY_PASS":"on","quality_gate":{"by_direction":{"long":{"n":[1,2,3]},"x":null}}}}}})",
       [](const PaperState& p) {
         const NextLevel& level = p.Engine.NextLevs.at("A\xEF\xBF\xBD");
         EXPECT_TRUE(level.QualityPass);
         EXPECT_EQ(level.QualityGate.ByDirection.at("long").N.value, 3);
         EXPECT_EQ(level.QualityGate.ByDirection.count("x"), 1u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(paperOf(c.json));
  }
}

// List positions appear in the path as zero-based indexes and map keys in quotes, so positions[3]
// is the fourth element. In the final check the number is cut to its first 40 characters, a 1 and
// 39 zeros, before the dots.
TEST(DecodePaperTest, FailuresNameWhereAndWhat) {
  const FailureCase cases[] = {
      {R"({"positions":[{},{},{},{"entry":1e400}]})", "positions[3].entry: number 1e400 out of range"},
      {R"({"positions":[5]})", "positions[0]: expected object, found number"},
      {R"({"positions":{}})", "positions: expected array, found object"},
      {R"({"account":[]})", "account: expected object, found array"},
      {R"({"stats":{"win_rate":"50%"}})", "stats.win_rate: expected number, found string"},
      {R"({"engine":{"next_levs":{"BTCUSDT":{"funding_rate":"x"}}}})",
       R"(engine.next_levs["BTCUSDT"].funding_rate: expected number, found string)"},
      {R"({"engine":{"next_levs":{"BTCUSDT":5}}})", R"(engine.next_levs["BTCUSDT"]: expected object, found number)"},
      {R"({"engine":{"next_levs":[]}})", "engine.next_levs: expected object, found array"},
      {R"({"engine":{"next_levs":{"A":{"quality_gate":{"by_direction":{"long":{"hit_rate":[]}}}}}}})",
       R"(engine.next_levs["A"].quality_gate.by_direction["long"].hit_rate: expected number, found array)"},
      {R"({"equity_curve":[[1,"x"]]})", "equity_curve[0][1]: expected number, found string"},
      {R"({"equity_curve":[[1,2],7]})", "equity_curve[1]: expected array, found number"},
      {R"({"equity_curve":{}})", "equity_curve: expected array, found object"},
      {R"({"equity_curve":[[1,2,[}]]})", "invalid JSON at byte 23: unexpected character"},
      {"{\"equity_curve\":[[1e999,2]]}", "equity_curve[0][0]: number 1e999 out of range"},
      // a string followed by ':' where a member, element or entry value ends
      {R"({"positions":[{"id":"p":1}]})", "invalid JSON at byte 23: missing or misplaced comma, colon or bracket"},
      {R"({"engine":{"strategy_version":"v":"w"}})", "invalid JSON at byte 33: missing or misplaced comma, colon or bracket"},
      {R"({"equity_curve":[[1,2,"x":3]]})", "invalid JSON at byte 25: missing or misplaced comma, colon or bracket"},
      {R"({"engine":{"next_levs":{"A":{"direction":"x":1}}}})",
       "invalid JSON at byte 44: missing or misplaced comma, colon or bracket"},
  };
  for (const auto& c : cases) EXPECT_EQ(paperError(c.json), c.error) << c.json;
  // A long number is cut short in the message.
  EXPECT_EQ(paperError(R"({"positions":[{"entry":1)" + std::string(60, '0') + "e400}]}"),
            "positions[0].entry: number 1" + std::string(39, '0') + "... out of range");
}

}  // namespace
}  // namespace korvane::api
