// Both feed decoders against the JSON grammar: every class of malformed text fails the whole
// document with one readable line, and valid documents written in unusual ways decode to the
// values an ordinary encoder's output would give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/decode.h"

namespace korvane::api {
namespace {

// How a malformed fragment is placed: as the whole body, or as a value inside a document (once
// under a member neither decoder knows, once under a number member each decoder reads).
enum class Placement { Whole, Value };

// One fault and how to present it. documents() turns it into full bodies, and expectOneLine()
// judges the errors that come back.
struct Malformed {
  const char* name;
  // A std::string rather than a C string because RawNulInString contains a NUL: its explicit
  // length of 5 counts both quotes, a, the NUL and b, where a C string would end after a.
  std::string text;
  // Whole suits faults in the structure of the object itself. Value suits a broken fragment that
  // can stand where any JSON value could, and yields two pairs of documents instead of one.
  Placement placement;
  // Whether the error can point at a byte offset or the member it is in; some failures are found
  // by the parser's first pass, which keeps no position.
  bool located;
};

// A false last column only skips the position check; it doesn't demand that the error lack a
// position. A true one requires "byte " in the text, or the member's name where documents()
// supplies one.
const Malformed kMalformed[] = {
    {"UnterminatedObject", R"({"theme":2,"background":4)", Placement::Whole, false},
    {"UnterminatedNestedObject", R"({"local":{"host":"a")", Placement::Whole, false},
    {"UnterminatedArray", "[1,2", Placement::Value, false},
    {"UnterminatedString", R"({"theme":"abc})", Placement::Whole, false},
    {"TrailingCommaInObject", R"({"theme":2,})", Placement::Whole, true},
    {"TrailingCommaInArray", "[1,2,]", Placement::Value, true},
    {"MissingColon", R"({"theme" 2})", Placement::Whole, true},
    {"MissingCommaInObject", R"({"theme":2 "background":4})", Placement::Whole, true},
    {"MissingCommaInArray", "[1 2]", Placement::Value, true},
    {"SingleQuotedString", "'abc'", Placement::Value, false},
    {"SingleQuotedKey", R"({'theme':2})", Placement::Whole, false},
    {"UnquotedKey", R"({theme:2})", Placement::Whole, false},
    {"LineComment", "{\"theme\":2 // two\n}", Placement::Whole, false},
    {"BlockComment", R"({/* c */"theme":2})", Placement::Whole, false},
    {"LeadingZero", "01", Placement::Value, true},
    {"NegativeLeadingZero", "-01", Placement::Value, true},
    {"BareDot", ".", Placement::Value, false},
    {"BareMinus", "-", Placement::Value, true},
    {"TrailingDot", "1.", Placement::Value, true},
    {"LeadingDot", ".5", Placement::Value, false},
    {"EmptyExponent", "1e", Placement::Value, true},
    {"SignedExponentOnly", "1e+", Placement::Value, true},
    {"LeadingPlus", "+1", Placement::Value, false},
    {"NaN", "NaN", Placement::Value, false},
    {"Infinity", "Infinity", Placement::Value, false},
    {"NegativeInfinity", "-Infinity", Placement::Value, true},
    {"RawTabInString", "\"a\tb\"", Placement::Value, false},
    {"RawNewlineInString", "\"a\nb\"", Placement::Value, false},
    {"RawNulInString", std::string("\"a\0b\"", 5), Placement::Value, false},
    {"EscapeX", R"("\x41")", Placement::Value, true},
    {"ShortUnicodeEscape", R"("\u12")", Placement::Value, true},
    {"NonHexUnicodeEscape", R"("\u12G4")", Placement::Value, true},
    {"TruncatedLiteralTrue", "tru", Placement::Value, true},
    {"TruncatedLiteralNull", "nul", Placement::Value, true},
    {"CapitalisedLiteral", "True", Placement::Value, false},
    {"LiteralWithTail", "nullx", Placement::Value, true},
    {"TwoTopLevelObjects", R"({"theme":2} {"theme":1})", Placement::Whole, true},
    {"TwoTopLevelNulls", "null null", Placement::Whole, true},
    {"GarbageAfterValue", R"({"theme":2}x)", Placement::Whole, true},
    {"EmptyBody", "", Placement::Whole, false},
    {"OnlyWhiteSpace", " \t\r\n", Placement::Whole, false},
    // A byte-order mark is not JSON white space; an encoder never writes one.
    {"LoneByteOrderMark", "\xEF\xBB\xBF", Placement::Whole, false},
    {"ByteOrderMarkBeforeObject", "\xEF\xBB\xBF{}", Placement::Whole, false},
    {"NestedTooDeep", std::string(1100, '[') + std::string(1100, ']'), Placement::Value, false},
};

// Stateless: every record and body is made inside the test, so no case sees what an earlier one
// decoded.
class MalformedJson : public testing::TestWithParam<Malformed> {};

// The same fault written once for each decoder, because the two read different members and so need
// different surroundings.
struct Placed {
  // Owned strings, since documents() builds them by concatenation and returns them by value. The
  // member names below can be views because they are given string literals.
  std::string ops, paper;
  // The member a located error may name instead of a byte offset (a wrong type found first).
  std::string_view opsMember, paperMember;
};

// The documents for one case, each expected to fail in both decoders.
std::vector<Placed> documents(const Malformed& c) {
  // The text is already a document, so both decoders get it unchanged. The empty member names mean
  // a located error has to give a byte offset.
  if (c.placement == Placement::Whole) return {{c.text, c.text, "", ""}};
  // For "01" the first pair is {"t":1,"zz":01} and {"zz":01,"stats":{}}, which shows that skipping
  // an unknown member still checks its grammar. The second is {"local":{"disk_pct":01}} and
  // {"account":{"equity":01}}, where the fault meets a typed read. There the decoder may complain
  // about the member before it sees the syntax, so naming the member is accepted too.
  return {{R"({"t":1,"zz":)" + c.text + "}", R"({"zz":)" + c.text + R"(,"stats":{}})", "", ""},
          {R"({"local":{"disk_pct":)" + c.text + "}}", R"({"account":{"equity":)" + c.text + "}}",
           "local.disk_pct", "account.equity"}};
}

// Shared by both decoders. An empty member means that no name is accepted in place of a byte
// offset.
void expectOneLine(const std::optional<Error>& error, const Malformed& c, const std::string& doc,
                   std::string_view member) {
  // Has to come first and has to be an ASSERT: the lines below dereference the optional. It
  // returns from this helper only, so the caller goes on to the remaining decodes.
  ASSERT_TRUE(error.has_value()) << "accepted: " << doc;
  EXPECT_FALSE(error->text.empty());
  // The error must fit on a single line, even when the body it complains about contains a newline,
  // as in RawNewlineInString.
  EXPECT_EQ(error->text.find('\n'), std::string::npos) << error->text;
  if (c.located) {
    // The emptiness test is needed because find("") succeeds at position 0 in any string; without
    // it every located error would pass whatever it said.
    bool named = error->text.find("byte ") != std::string::npos ||
                 (!member.empty() && error->text.find(member) != std::string::npos);
    EXPECT_TRUE(named) << error->text;
  }
}

// Each pair is decoded three times: ops and paper from a view, then ops again from a string the
// decoder may work in directly.
TEST_P(MalformedJson, FailsBothWholeDocuments) {
  const Malformed& c = GetParam();
  for (const Placed& placed : documents(c)) {
    OpsData ops;
    // The explicit string_view selects the overload that takes plain text, as opposed to the
    // in-place call further down, which is handed the string itself.
    expectOneLine(decodeOps(std::string_view(placed.ops), ops), c, placed.ops, placed.opsMember);
    PaperState paper;
    expectOneLine(decodePaper(std::string_view(placed.paper), paper), c, placed.paper,
                  placed.paperMember);
    // The in-place path (the feed client's) must judge the same way.
    std::string body = placed.ops;
    // Raises the capacity to the text's length plus the padding and leaves size and contents
    // alone. It must happen before the decode, since a fresh copy is not guaranteed any spare
    // room.
    body.reserve(body.size() + decodePadding());
    OpsData inPlace;
    // Only the refusal is checked here; wording and position are covered by the call on the view
    // above.
    EXPECT_TRUE(decodeOps(body, inPlace).has_value()) << placed.ops;
  }
}

// Test names read Rfc8259/MalformedJson.FailsBothWholeDocuments/ followed by the row's name, so
// row names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rfc8259, MalformedJson, testing::ValuesIn(kMalformed),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Where a failure can be placed, the error names the member path or the byte.
TEST(MalformedJsonText, NamesTheMemberOrByte) {
  OpsData ops;
  // The JSON is well formed and only the type is wrong: "85" in quotes is not converted to a
  // number but fails the document.
  auto typeError = decodeOps(std::string_view(R"({"local":{"disk_pct":"85"}})"), ops);
  ASSERT_TRUE(typeError);
  EXPECT_NE(typeError->text.find("disk_pct"), std::string::npos) << typeError->text;
  // Together with the check before it this asks for the path, not just the last name, since a
  // member such as disk_pct could also sit under another object.
  EXPECT_NE(typeError->text.find("local"), std::string::npos) << typeError->text;

  OpsData other;
  auto syntaxError = decodeOps(std::string_view(R"({"t":1,"local":01})"), other);
  ASSERT_TRUE(syntaxError);
  // Offsets count from 0: {"t":1, fills bytes 0 to 6, "local" 7 to 13 and the colon is 14, so 15
  // is the leading zero where the bad value starts.
  EXPECT_NE(syntaxError->text.find("byte 15"), std::string::npos) << syntaxError->text;

  // A number no double holds, in a member read as a number.
  OpsData huge;
  // The largest double is about 1.8e308. 1e400 is valid JSON and is accepted under an unknown
  // member, so this failure comes from storing it, not from the grammar.
  auto rangeError = decodeOps(std::string_view(R"({"local":{"disk_pct":1e400}})"), huge);
  ASSERT_TRUE(rangeError);
  EXPECT_NE(rangeError->text.find("disk_pct"), std::string::npos) << rangeError->text;
}

// ---- valid documents written unusually ----

template <class Record>
struct Unusual {
  const char* name;
  std::string text;
  // Receives the decoded record. Being a void function it may use ASSERT, which leaves only the
  // check itself; the checks use that to stop before dereferencing something absent.
  std::function<void(const Record&)> check;
};

// Lets both tables share one test body by choosing the decoder from the record type. A decoding
// failure is recorded, and the record is returned all the same.
template <class Record>
Record decodeOrFail(const std::string& text) {
  Record out;
  std::optional<Error> error;
  // Resolved at compile time, so the call that doesn't fit the record is discarded and never has
  // to compile. Any type other than OpsData goes to decodePaper.
  if constexpr (std::is_same_v<Record, OpsData>) {
    error = decodeOps(std::string_view(text), out);
  } else {
    error = decodePaper(std::string_view(text), out);
  }
  // The message is evaluated only when the expectation fails, that is when an error exists, so
  // error->text is never read from an empty optional. ASSERT can't be used here because the
  // function returns a value.
  EXPECT_FALSE(error) << error->text << "\n  in: " << text;
  return out;
}

const std::string kGrin = "\xF0\x9F\x98\x80";        // U+1F600 as UTF-8
// What one unpaired surrogate escape becomes in a decoded string.
const std::string kReplacement = "\xEF\xBF\xBD";     // U+FFFD as UTF-8

// Rows follow the order name, body, check. Each check looks at presence before value, since
// absent, null and empty objects must stay distinguishable where the record allows it.
const Unusual<OpsData> kUnusualOps[] = {
    {"WhiteSpaceEverywhere",
     " \r\n\t{ \"t\" :\r\n 5 ,\t\"local\"\r: {\n\"disk_pct\" : 12.5 ,\"watchdog\":{ \"actions\" : [ 1 , 2 ] } } } \r\n\t",
     [](const OpsData& d) {
       EXPECT_EQ(d.T, 5);
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->DiskPct, 12.5);
       ASSERT_TRUE(d.Local->Watchdog);
       EXPECT_EQ(d.Local->Watchdog->Actions.size(), 2u);
     }},
    {"EscapedKeys", R"({"\u006cocal":{"disk\u005fpct":7,"\u0068ost":"h"}})",
     [](const OpsData& d) {
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->DiskPct, 7);
       EXPECT_EQ(d.Local->Host, "h");
     }},
    {"KeysInOtherLetterCase", R"({"T":3,"LOCAL":{"Disk_PCT":7,"hOsT":"h","ENGINE":{"N_Trades":4}}})",
     [](const OpsData& d) {
       EXPECT_EQ(d.T, 3);
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->DiskPct, 7);
       EXPECT_EQ(d.Local->Host, "h");
       ASSERT_TRUE(d.Local->Engine);
       EXPECT_EQ(d.Local->Engine->NTrades, 4);
     }},
    // U+017F folds onto 's', U+212A (Kelvin sign) onto 'k': once raw, once escaped.
    {"UnicodeCaseFolds",
     "{\"local\":{\"hos\xC5\xBFt\":1,\"ho\xC5\xBFt\":\"h\",\"di\xC5\xBF\xE2\x84\xAA_pct\":9,"
     "\"watchdog\":{\"api_o\\u212a\":true}}}",
     [](const OpsData& d) {
       // The first member is a decoy: it folds to "hosst", which is one s too many for host. Were
       // it matched, its value 1 would be a number in a string member. The third folds to disk_pct
       // and the escaped one to api_ok.
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->Host, "h");
       EXPECT_EQ(d.Local->DiskPct, 9);
       ASSERT_TRUE(d.Local->Watchdog);
       ASSERT_TRUE(d.Local->Watchdog->APIOK);
       EXPECT_TRUE(*d.Local->Watchdog->APIOK);
     }},
    {"DuplicateKeysLastWins", R"({"t":1,"T":2,"local":{"disk_pct":1,"disk_pct":3,"DISK_PCT":4}})",
     [](const OpsData& d) {
       // Spellings that differ only in case count as the same member: "T" overwrites "t", and
       // disk_pct goes through 1 and 3 to end at 4.
       EXPECT_EQ(d.T, 2);
       EXPECT_EQ(d.Local->DiskPct, 4);
     }},
    // A repeated object member decodes into what the first left.
    {"DuplicateObjectsMerge", R"({"local":{"host":"a","disk_pct":1},"local":{"disk_pct":3}})",
     [](const OpsData& d) {
       ASSERT_TRUE(d.Local);
       // The second object doesn't mention host, so "a" survives only if the existing record is
       // filled further rather than replaced.
       EXPECT_EQ(d.Local->Host, "a");
       EXPECT_EQ(d.Local->DiskPct, 3);
     }},
    {"UnknownMembersOfEveryType",
     R"({"a":null,"b":true,"c":false,"d":1e400,"e":-1e400,"f":123456789012345678901234567890123456789,)"
     R"("g":"\ud83d\ude00\u0000","h":[],"i":{},"j":[[[{"k":[null]}]]],"t":8,)"
     R"("local":{"zz":{"disk_pct":"x"},"host":"h","version":"v","runtime":"r"}})",
     [](const OpsData& d) {
       EXPECT_EQ(d.T, 8);
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->Host, "h");
       EXPECT_EQ(d.Local->Version, "v");
       EXPECT_EQ(d.Local->Runtime, "r");
       // The disk_pct inside the unknown "zz" must not leak out to its parent, and its string
       // value must not cause a type error.
       EXPECT_EQ(d.Local->DiskPct, 0);
       EXPECT_FALSE(d.Peer);
     }},
    {"NumberForms",
     R"({"t":1E2,"local":{"disk_pct":-0,"engine":{"equity":1e-400,"upnl":123456789012345678901234567890,)"
     R"("drawdown_pct":-1.5E-3,"win_rate":0.5e+1}}})",
     [](const OpsData& d) {
       // Exponent form is accepted here, unlike in the appearance reader: 1E2 reads as 100.
       EXPECT_EQ(d.T, 100);
       ASSERT_TRUE(d.Local && d.Local->Engine);
       EXPECT_EQ(d.Local->DiskPct, 0);
       // -0 and 0 compare equal, so the check above can't see the sign; signbit can.
       EXPECT_TRUE(std::signbit(d.Local->DiskPct));
       // 1e-400 lies below the smallest positive double, about 4.9e-324. Underflow is no error,
       // unlike the overflow of 1e400, and the two bounds accept either zero or a tiny value.
       EXPECT_GE(d.Local->Engine->Equity, 0);
       EXPECT_LT(d.Local->Engine->Equity, 1e-300);
       // The integer has more digits than a double can hold, so the expected value is the same
       // literal as the compiler rounds it.
       EXPECT_EQ(d.Local->Engine->Upnl, 123456789012345678901234567890.0);
       EXPECT_EQ(d.Local->Engine->DrawdownPct, -1.5e-3);
       EXPECT_EQ(d.Local->Engine->WinRate, 5);
     }},
    {"SurrogatePairAndLoneSurrogates",
     R"({"local":{"host":"\ud83d\ude00","version":"a\ud800b","runtime":"\udc00\ud83d"}})",
     [](const OpsData& d) {
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->Host, kGrin);
       EXPECT_EQ(d.Local->Version, "a" + kReplacement + "b");
       // A low surrogate followed by a high one is the wrong order for a pair, so each is replaced
       // separately and two replacement characters result.
       EXPECT_EQ(d.Local->Runtime, kReplacement + kReplacement);
     }},
    {"EscapesInStrings", R"({"local":{"host":"\"\\\/\b\f\n\r\t\u00e9\u4e2d"}})",
     [](const OpsData& d) {
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->Host, "\"\\/\b\f\n\r\t\xC3\xA9\xE4\xB8\xAD");
     }},
    {"EmptyObjectsAndListsEverywhere",
     R"({"local":{},"peer":{"engine":{},"watchdog":{"actions":[]},"f2b":{},"fresh":{}}})",
     [](const OpsData& d) {
       ASSERT_TRUE(d.Local);
       // An empty object makes its own record present but none of the records inside it.
       EXPECT_FALSE(d.Local->Engine);
       ASSERT_TRUE(d.Peer);
       ASSERT_TRUE(d.Peer->Engine && d.Peer->Watchdog && d.Peer->F2b && d.Peer->Fresh);
       EXPECT_EQ(d.Peer->Engine->NTrades, 0);
       EXPECT_TRUE(d.Peer->Watchdog->Actions.empty());
       // An api_ok that was never sent stays empty, which is different from a reported false.
       EXPECT_FALSE(d.Peer->Watchdog->APIOK);
     }},
    {"NullInEveryMember",
     R"({"t":null,"peer":null,"local":{"host":null,"version":null,"runtime":null,"engine":null,)"
     R"("watchdog":null,"f2b":null,"disk_pct":null,"fresh":null}})",
     [](const OpsData& d) {
       EXPECT_EQ(d.T, 0);
       // Null leaves an object member absent, whereas local is present because its object was
       // opened, even though everything in it is null.
       EXPECT_FALSE(d.Peer);
       ASSERT_TRUE(d.Local);
       EXPECT_EQ(d.Local->Host, "");
       EXPECT_FALSE(d.Local->Engine || d.Local->Watchdog || d.Local->F2b || d.Local->Fresh);
     }},
    {"NullInEveryNestedMember",
     R"({"local":{"engine":{"equity":null,"upnl":null,"drawdown_pct":null,"n_trades":null,"win_rate":null,)"
     R"("positions":null,"auto":null,"halted":null},"watchdog":{"t":null,"api_ok":null,"actions":null},)"
     R"("f2b":{"total":null},"fresh":{"news_age_s":null,"snapshot_age_s":null}}})",
     [](const OpsData& d) {
       ASSERT_TRUE(d.Local && d.Local->Engine && d.Local->Watchdog && d.Local->F2b && d.Local->Fresh);
       EXPECT_EQ(d.Local->Engine->Equity, 0);
       // Null leaves a flag unset rather than making it false, and leaves numbers at 0.
       EXPECT_FALSE(d.Local->Engine->Auto);
       EXPECT_FALSE(d.Local->Watchdog->APIOK);
       EXPECT_TRUE(d.Local->Watchdog->Actions.empty());
       EXPECT_EQ(d.Local->F2b->Total, 0);
     }},
    {"TopLevelNullWithWhiteSpace", " null\r\n", [](const OpsData& d) { EXPECT_FALSE(d.Local || d.Peer); }},
};

const Unusual<PaperState> kUnusualPaper[] = {
    {"EmptyObjectsAndListsEverywhere",
     R"({"account":{},"positions":[{}],"stats":{},"engine":{"next_levs":{"BTCUSDT":{"quality_gate":{"by_direction":{"long":{}}}}}},"equity_curve":[[]]})",
     [](const PaperState& d) {
       // The empty object still counts as a position, with every field at its default.
       ASSERT_EQ(d.Positions.size(), 1u);
       EXPECT_EQ(d.Positions[0].ID, "");
       // Presence is asserted before at(), which throws for a missing key.
       ASSERT_EQ(d.Engine.NextLevs.count("BTCUSDT"), 1u);
       EXPECT_EQ(d.Engine.NextLevs.at("BTCUSDT").QualityGate.ByDirection.count("long"), 1u);
       ASSERT_EQ(d.EquityCurve.size(), 1u);
       // A point with no numbers is kept as {0, 0}, not dropped.
       EXPECT_EQ(d.EquityCurve[0], (EquityPoint{0, 0}));
     }},
    {"NullInEveryMember",
     R"({"account":null,"positions":null,"stats":null,"engine":null,"equity_curve":null})",
     [](const PaperState& d) {
       EXPECT_EQ(d.Account.Equity, 0);
       EXPECT_TRUE(d.Positions.empty());
       EXPECT_TRUE(d.Engine.NextLevs.empty());
       EXPECT_TRUE(d.EquityCurve.empty());
     }},
    {"NullInEveryNestedMember",
     R"({"account":{"equity":null,"upnl":null,"realized":null},)"
     R"("positions":[{"symbol":null,"side":null,"mode":null,"entry":null,"sl":null,"tp":null,"lev":null,"margin":null,"upnl":null}],)"
     R"("stats":{"n_trades":null,"win_rate":null},"engine":{"strategy_version":null,"next_levs":{"X":{"direction":null,)"
     R"("gate_reason":null,"trend_pass":null,"funding_entry_pass":null,"quality_entry_pass":null,"funding_rate":null,)"
     R"("funding_side_max":null,"quality_gate":{"by_direction":null}}}},"equity_curve":[null,[null,null]]})",
     [](const PaperState& d) {
       ASSERT_EQ(d.Positions.size(), 1u);
       EXPECT_EQ(d.Positions[0].Symbol, "");
       EXPECT_EQ(d.Stats.NTrades, 0);
       ASSERT_EQ(d.Engine.NextLevs.count("X"), 1u);
       EXPECT_TRUE(d.Engine.NextLevs.at("X").QualityGate.ByDirection.empty());
       // A null point takes up a slot just as [null,null] does, so the curve keeps its length.
       ASSERT_EQ(d.EquityCurve.size(), 2u);
       EXPECT_EQ(d.EquityCurve[1], (EquityPoint{0, 0}));
     }},
    {"KeysInOtherLetterCaseAndEscaped",
     R"({"ACCOUNT":{"Equity":5},"equity\u005fcurve":[[1,2]],"Engine":{"Next_Levs":{"btc":{"FUNDING_ENTRY_PASS":"yes"}}}})",
     [](const PaperState& d) {
       EXPECT_EQ(d.Account.Equity, 5);
       ASSERT_EQ(d.EquityCurve.size(), 1u);
       EXPECT_EQ(d.EquityCurve[0], (EquityPoint{1, 2}));
       ASSERT_EQ(d.Engine.NextLevs.count("btc"), 1u);
       // The flag is sent as the word "yes" and is read as true.
       EXPECT_TRUE(d.Engine.NextLevs.at("btc").FundingPass);
     }},
    // Map keys are data: never folded, and escapes and surrogate pairs in them are decoded.
    {"MapKeysKeptAsWritten",
     R"({"engine":{"next_levs":{"BTCUSDT":{"direction":"long"},"btcusdt":{"direction":"short"},"\ud83d\ude00\u0041":{}}}})",
     [](const PaperState& d) {
       ASSERT_EQ(d.Engine.NextLevs.size(), 3u);
       EXPECT_EQ(d.Engine.NextLevs.at("BTCUSDT").Direction, "long");
       // Folding these keys as member names are folded would merge the two entries and leave only
       // "short".
       EXPECT_EQ(d.Engine.NextLevs.at("btcusdt").Direction, "short");
       EXPECT_EQ(d.Engine.NextLevs.count(kGrin + "A"), 1u);
     }},
    // A repeated map entry replaces the earlier one whole.
    {"DuplicateMapEntriesReplaced",
     R"({"engine":{"next_levs":{"X":{"direction":"long"},"X":{"gate_reason":"r"}}}})",
     [](const PaperState& d) {
       ASSERT_EQ(d.Engine.NextLevs.count("X"), 1u);
       // The empty direction proves the replacement: if the entries merged as repeated objects do
       // in the other decoder, "long" would still be here.
       EXPECT_EQ(d.Engine.NextLevs.at("X").Direction, "");
       EXPECT_EQ(d.Engine.NextLevs.at("X").GateReason, "r");
     }},
    {"DuplicateListsLastLength",
     R"({"equity_curve":[[1,2],[3,4],[5,6]],"equity_curve":[[7,8]]})",
     [](const PaperState& d) {
       // The repeated list is neither appended, which would give four points, nor written over the
       // front of the old one, which would leave three.
       ASSERT_EQ(d.EquityCurve.size(), 1u);
       EXPECT_EQ(d.EquityCurve[0], (EquityPoint{7, 8}));
     }},
    {"IdsOfEveryType",
     R"({"positions":[{"id":1e400},{"id":"p-\u0031"},{"id":{"a":[1, 2]}},{"id":true},{"id":123456789012345678901234567890}]})",
     [](const PaperState& d) {
       ASSERT_EQ(d.Positions.size(), 5u);
       // An id is kept as the JSON text it was sent as. 1e400 therefore never has to fit a double,
       // a string keeps its quotes and its escape, and an object keeps its inner space.
       EXPECT_EQ(d.Positions[0].ID, "1e400");
       EXPECT_EQ(d.Positions[1].ID, R"("p-\u0031")");
       EXPECT_EQ(d.Positions[2].ID, R"({"a":[1, 2]})");
       EXPECT_EQ(d.Positions[3].ID, "true");
       EXPECT_EQ(d.Positions[4].ID, "123456789012345678901234567890");
     }},
    {"NumberFormsInPoints", R"({"equity_curve":[[1E2,-0,7,"extra",{}],[1e-400,123456789012345678901234567890]]})",
     [](const PaperState& d) {
       ASSERT_EQ(d.EquityCurve.size(), 2u);
       // Only the first two elements make the point; the 7, the string and the object after them
       // are ignored whatever their type.
       EXPECT_EQ(d.EquityCurve[0][0], 100);
       EXPECT_TRUE(std::signbit(d.EquityCurve[0][1]));
       EXPECT_LT(d.EquityCurve[1][0], 1e-300);
       EXPECT_EQ(d.EquityCurve[1][1], 123456789012345678901234567890.0);
     }},
    {"LenientMembersOfEveryType",
     R"({"stats":{"n_trades":-1e300},"engine":{"next_levs":{"X":{"trend_pass":[1],"funding_entry_pass":{"a":1},)"
     R"("quality_entry_pass":" On ","quality_gate":{"by_direction":{"long":{"n":1e400}}}}}}})",
     [](const PaperState& d) {
       // -1e300 is far below the 64-bit range and is clamped to the lowest value rather than
       // failing the document.
       EXPECT_EQ(d.Stats.NTrades, INT64_MIN);
       const NextLevel& level = d.Engine.NextLevs.at("X");
       // An array or object in a flag reads as false and raises no error, even when it isn't
       // empty.
       EXPECT_FALSE(level.TrendPass);
       EXPECT_FALSE(level.FundingPass);
       // " On " counts as true, so surrounding spaces and letter case are ignored.
       EXPECT_TRUE(level.QualityPass);
       // No double holds 1e400: the count's number decode fails, so the count is 0.
       EXPECT_EQ(level.QualityGate.ByDirection.at("long").N, 0);
     }},
};

// The record type is a parameter so that each table gets a suite of its own. TEST_P builds class
// names from its arguments, which is why the aliases below are needed in place of the template
// form.
template <class Record>
class UnusualJson : public testing::TestWithParam<Unusual<Record>> {};

using UnusualOps = UnusualJson<OpsData>;
using UnusualPaper = UnusualJson<PaperState>;

// A failed decode doesn't skip the check, so one broken row can report both the error and the
// wrong fields.
TEST_P(UnusualOps, Decodes) { GetParam().check(decodeOrFail<OpsData>(GetParam().text)); }
TEST_P(UnusualPaper, Decodes) { GetParam().check(decodeOrFail<PaperState>(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(Rfc8259, UnusualOps, testing::ValuesIn(kUnusualOps),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
// The prefix matches the one above without a clash, because the suite name UnusualPaper is part of
// the test name as well.
INSTANTIATE_TEST_SUITE_P(Rfc8259, UnusualPaper, testing::ValuesIn(kUnusualPaper),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace korvane::api
