#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/json.h"

namespace korvane::json {
namespace {

TEST(UnquoteTest, DecodesEscapesAndRepairsAsATypedDecoderDoes) {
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
    std::string scratch;
    std::string_view out;
    const std::string text = std::string(literal) + " , ";  // the literal must end at its quote
    EXPECT_EQ(unquote(text, scratch, out), literal.size()) << literal;
    EXPECT_EQ(out, want) << literal;
  }
}

TEST(UnquoteTest, RejectsMalformedLiterals) {
  for (std::string_view literal : {R"("abc)", R"("\x")", R"("\u12G4")", R"("\u12")", "\"a\x01\"",
                                   "\"tab\there\"", R"("\)"}) {
    std::string scratch;
    std::string_view out;
    EXPECT_EQ(unquote(literal, scratch, out), 0u) << literal;
  }
}

TEST(NumberTest, FollowsTheGrammarAndRoundsLikeAStandardParser) {
  const std::pair<std::string_view, std::size_t> lengths[] = {
      {"0", 1}, {"-0", 2}, {"12.5e-3,", 7}, {"1E+2]", 4}, {"01", 1}, {"-", 0}, {"1.", 0},
      {".5", 0}, {"+1", 0}, {"1e", 0}, {"1e+", 0}, {"-a", 0}, {"", 0},
  };
  for (const auto& [text, want] : lengths) EXPECT_EQ(scanNumber(text), want) << text;

  double value = -1;
  ASSERT_TRUE(parseNumber("123456789012345678901234567890", value));
  EXPECT_EQ(value, 1.2345678901234568e29);
  ASSERT_TRUE(parseNumber("-1e-400", value));
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(parseNumber("0.0000000001e-320", value));
  EXPECT_EQ(value, 0.0);
  ASSERT_TRUE(parseNumber("4.9e-324", value));
  EXPECT_GT(value, 0.0);
  ASSERT_TRUE(parseNumber("1.7976931348623157e308", value));
  EXPECT_FALSE(parseNumber("1.7976931348623159e308", value));
  EXPECT_FALSE(parseNumber("1e400", value));
  EXPECT_FALSE(parseNumber("-0.001e999999999999999999", value));
  EXPECT_FALSE(parseNumber("100000000000000000000000000000e280", value));
}

TEST(RepairUtf8Test, ReplacesEachInvalidByte) {
  EXPECT_EQ(repairUtf8("ok 多"), "ok 多");
  EXPECT_EQ(repairUtf8("a\xE4\xB8z"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");  // truncated sequence
  EXPECT_EQ(repairUtf8("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // above U+10FFFF
}

}  // namespace
}  // namespace korvane::json
