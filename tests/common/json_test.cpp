/*
 * Pins what the JSON reader accepts, repairs and refuses, from single tokens up to a whole object.
 * The token tests take string decoding and number reading separately, with conversion held to the
 * correctly rounded double; the last test runs readObject, where token rules meet nesting and
 * options. Broken syntax is refused, while unquote turns invalid UTF-8 and lone surrogates into
 * U+FFFD.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"

namespace korvane::json {
namespace {

TEST(UnquoteTest, DecodesEscapesAndRepairsAsATypedDecoderDoes) {
  // A pair joins into one code point: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 = U+1F600.
  // A high surrogate without its partner is replaced alone, and what follows is decoded afresh, so
  // a second high surrogate can still form a pair.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u00e9\u4E2D")", "é中"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},               // a surrogate pair
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},                       // lone high surrogate
      {R"("\ude00")", "\xEF\xBF\xBD"},                         // lone low surrogate
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // high, then a pair
      {R"("\ud83d\n")", "\xEF\xBF\xBD\n"},
      {"\"a\xFFz\"", "a\xEF\xBF\xBDz"},                       // invalid byte
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // UTF-8 surrogate: per byte
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong form
      {"\"多头\"", "多头"},
  };
  for (const auto& [literal, want] : cases) {
    // The result is a view that owns no bytes, so scratch and text both stay alive until it has
    // been compared.
    std::string scratch;
    std::string_view out;
    // The return value counts the literal with both quotes: "plain" gives 7 although the text
    // passed is 10 bytes long.
    const std::string text = std::string(literal) + " , ";  // the literal must end at its quote
    EXPECT_EQ(unquote(text, scratch, out), literal.size()) << literal;
    EXPECT_EQ(out, want) << literal;
  }
}

TEST(UnquoteTest, RejectsMalformedLiterals) {
  // Zero is free to mean failure because even the empty literal takes two bytes. Control
  // characters must be escaped, so a raw tab is refused like a bad escape or a missing closing
  // quote.
  for (std::string_view literal : {R"("abc)", R"("\x")", R"("\u12G4")", R"("\u12")", "\"a\x01\"",
                                   "\"tab\there\"", R"("\)"}) {
    std::string scratch;
    std::string_view out;
    EXPECT_EQ(unquote(literal, scratch, out), 0u) << literal;
  }
}

TEST(NumberTest, FollowsTheGrammarAndRoundsLikeAStandardParser) {
  // scanNumber measures a number at the start of the text and ignores what follows, so "01" gives
  // 1 for its leading zero. A fraction or exponent once begun must have digits: "1." gives 0, not
  // 1.
  const std::pair<std::string_view, std::size_t> lengths[] = {
      {"0", 1}, {"-0", 2}, {"12.5e-3,", 7}, {"1E+2]", 4}, {"01", 1}, {"-", 0}, {"1.", 0},
      {".5", 0}, {"+1", 0}, {"1e", 0}, {"1e+", 0}, {"-a", 0}, {"", 0},
  };
  for (const auto& [text, want] : lengths) EXPECT_EQ(scanNumber(text), want) << text;

  double value = -1;
  ASSERT_TRUE(parseNumber("123456789012345678901234567890", value));
  EXPECT_EQ(value, 1.2345678901234568e29);
  // Underflow is not an error: the value becomes zero and keeps its sign, which only signbit can
  // show, since -0.0 == 0.0.
  ASSERT_TRUE(parseNumber("-1e-400", value));
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(parseNumber("0.0000000001e-320", value));
  EXPECT_EQ(value, 0.0);
  ASSERT_TRUE(parseNumber("4.9e-324", value));
  EXPECT_GT(value, 0.0);
  ASSERT_TRUE(parseNumber("1.7976931348623157e308", value));
  // Just above the largest double, this literal lies past the halfway point and would round to
  // infinity, so it is refused.
  EXPECT_FALSE(parseNumber("1.7976931348623159e308", value));
  EXPECT_FALSE(parseNumber("1e400", value));
  EXPECT_FALSE(parseNumber("-0.001e999999999999999999", value));
  EXPECT_FALSE(parseNumber("100000000000000000000000000000e280", value));

  // readNumber, either side of the bounds of its short path (at most 2^53 as one integer,
  // exponent within ±22) and of 64-bit digits: every one correctly rounded, as parseNumber.
  const std::pair<std::string_view, double> exact[] = {
      {"9007199254740992", 9007199254740992.0},          {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},          {"900719925474099.3", 900719925474099.25},
      {"1e22", 1e22},                                    {"1e23", 1e23},
      {"0.1", 0.1},                                      {"1e-22", 1e-22},
      {"1e-23", 1e-23},                                  {"12982.33", 12982.33},
      {"0.00031", 0.00031},                              {"-0", -0.0},
      {"0.99999999999999999999", 1.0},                   {"0.29999999999999998890", 0.3},
      {"18446744073709551615", 18446744073709551616.0}, {"1.0000000000000002", 1.0000000000000002},
      {"4503599627370497.5", 4503599627370497.5},        {"2.2250738585072011e-308", 2.2250738585072011e-308},
  };
  for (const auto& [text, want] : exact) {
    ASSERT_EQ(readNumber(text, value), NumberRead::Ok) << text;
    // Comparing bits rather than values catches a lost minus sign on "-0" as well as an error in
    // the last place.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(want)) << text;
    ASSERT_TRUE(parseNumber(text, value)) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(want)) << text;
  }
  // Unlike scanNumber, readNumber must use up the whole text: "01" and "1 " fail here although
  // each starts with a valid number.
  for (std::string_view text : {"", "-", "01", "-01", "1.", ".5", "1e", "1e+", "+1", "1x", "1.5e3.1", "0x10", "1 "}) {
    EXPECT_EQ(readNumber(text, value), NumberRead::Malformed) << text;
  }
  EXPECT_EQ(readNumber("1e400", value), NumberRead::OutOfRange);
  EXPECT_EQ(readNumber("-2e308", value), NumberRead::OutOfRange);
  // An exponent too long for an integer type must not wrap round: it still counts as huge here,
  // and as tiny in the negative case below.
  EXPECT_EQ(readNumber("1e99999999999999999999", value), NumberRead::OutOfRange);
  ASSERT_EQ(readNumber("1e-99999999999999999999", value), NumberRead::Ok);
  EXPECT_EQ(value, 0.0);
}

TEST(RepairUtf8Test, ReplacesEachInvalidByte) {
  EXPECT_EQ(repairUtf8("ok 多"), "ok 多");
  EXPECT_EQ(repairUtf8("a\xE4\xB8z"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");  // truncated sequence
  EXPECT_EQ(repairUtf8("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // above U+10FFFF
}

// readObject checks a whole text and hands over the top-level object's members; the rules beyond
// JSON's grammar are options, each of which changes what is accepted.
TEST(ReadObjectTest, MembersInOrderAndTheRulesAsOptions) {
  std::vector<std::pair<std::string, std::string>> members;
  // Names arrive decoded, values as their raw source text with quotes and inner spaces kept. A
  // repeated name is reported again, not merged.
  auto collect = [&](std::string_view name, std::string_view value) { members.emplace_back(name, value); };
  ASSERT_TRUE(readObject(" {\"a\" : [1, 2] ,\"\\u0062\":\"x\", \"a\":null} ", ReadRules{}, collect));
  const std::vector<std::pair<std::string, std::string>> expected = {{"a", "[1, 2]"}, {"b", "\"x\""}, {"a", "null"}};
  EXPECT_EQ(members, expected);

  ReadRules bigNumbers;
  bigNumbers.numbersFitDouble = false;
  ReadRules utf8;
  utf8.validUtf8Only = true;
  // The top-level object is level 1, so {"a":[1]} reaches level 2 and {"a":[[]]} level 3. With
  // scalarsNest a scalar takes a level too: the 1 inside the array becomes level 3 and is refused,
  // while an empty array still fits.
  ReadRules twoDeep;
  twoDeep.maxDepth = 2;
  ReadRules twoDeepScalars = twoDeep;
  twoDeepScalars.scalarsNest = true;
  const struct {
    std::string text;
    // A ReadRules{} temporary bound here by the braced initialiser lives as long as the array, so
    // the reference stays valid through the loop.
    const ReadRules& rules;
    bool ok;
  } cases[] = {
      {R"({"a":1e400})", ReadRules{}, false},
      {R"({"a":1e400})", bigNumbers, true},
      {R"({"a":1e})", bigNumbers, false},
      {"{\"a\":\"\xff\"}", ReadRules{}, true},
      {"{\"a\":\"\xff\"}", utf8, false},
      {"{\"a\":\"\\ud800\"}", utf8, true},  // a lone surrogate escape is valid JSON
      {R"({"a":[1]})", twoDeep, true},
      {R"({"a":[[]]})", twoDeep, false},
      {R"({"a":[1]})", twoDeepScalars, false},
      {R"({"a":[]})", twoDeepScalars, true},
      {R"({"a":1})", twoDeepScalars, true},
      {"[1]", ReadRules{}, false},
      {"null", ReadRules{}, false},
      {"", ReadRules{}, false},
      {"{}", ReadRules{}, true},
      {"{} x", ReadRules{}, false},
      {R"({"a":1,})", ReadRules{}, false},
      {R"({"a" 1})", ReadRules{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readObject(c.text, c.rules, [](std::string_view, std::string_view) {}), c.ok) << c.text;
  }
}

}  // namespace
}  // namespace korvane::json
