#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "api/records.h"

namespace korvane::api {
namespace {

struct FlagCase {
  std::string_view raw;
  bool want;
};

TEST(FlexBoolTest, ReadsLooseFlags) {
  const FlagCase cases[] = {
      {"true", true},
      {"false", false},
      {R"("yes")", true},
      {R"(" On ")", true},
      {R"("YES")", true},
      {R"("TrUe")", true},
      {R"("1")", true},
      {R"("no")", false},
      {R"("off")", false},
      {R"("0")", false},
      {R"("2")", false},
      {R"("")", false},
      {R"("y")", false},
      {"2", true},
      {"-0.5", true},
      {"1e-300", true},
      {"0", false},
      {"-0", false},
      {"1e-400", false},  // rounds to zero
      {"{}", false},
      {R"({"a":true})", false},
      {"[1]", false},
      {"null", false},
      // Unicode white space around the word, written raw and as escapes.
      {"\"\xC2\xA0on\xE3\x80\x80\"", true},
      {R"("\u2003yes\u000b")", true},
      {R"("\t\n on \r")", true},
      {R"("o\u006E")", true},
      {R"("on\u200b")", false},  // a zero-width space is not white space
      {"  true\n", true},       // JSON white space around the value
      // Text that is not one JSON value reads as false.
      {"", false},
      {"tru", false},
      {"True", false},
      {"\"on", false},
      {"true false", false},
      {R"("on" x)", false},
      {"1e400", false},  // a number beyond a double fails the generic decode
      {"[1e400]", false},
      {"01", false},
  };
  for (const auto& c : cases) {
    FlexBool flag;
    flag.value = !c.want;  // the decoder must overwrite, not keep
    EXPECT_TRUE(flag.UnmarshalJSON(c.raw)) << c.raw;
    EXPECT_EQ(flag.value, c.want) << c.raw;
  }
}

struct CountCase {
  std::string_view raw;
  std::int64_t want;
};

TEST(FlexCountTest, ReadsLooseCounts) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  const CountCase cases[] = {
      {"12", 12},
      {"12.9", 12},
      {"-3.5", -3},
      {"-0.9", 0},
      {"1E3", 1000},
      {R"("12")", 0},
      {"null", 0},
      {"true", 0},
      {R"({"n":4})", 0},
      {"[{},{}]", 2},
      {"[]", 0},
      {R"( [1, [2, 3], {"a": [4]}, "x", null] )", 5},
      {"\xC2\xA0[1,2]\xE2\x80\xA8", 2},  // Unicode white space is trimmed before the '[' test
      {"[1,", 0},
      {"[1 2]", 0},
      {"[1e400]", 0},  // the list decode fails on a number beyond a double
      {"[1] 2", 0},
      {"1e400", 0},
      {"1e-400", 0},
      {"9007199254740993", 9007199254740992},  // through a double, as the wire's numbers are
      {"1e300", max},
      {"-1e300", min},
      {"9223372036854775807", max},  // 2^63 once rounded to a double: saturates
      {"-9223372036854775808", min},
      {"9223372036854774784", 9223372036854774784},  // the largest double below 2^63
      {"", 0},
      {"abc", 0},
  };
  for (const auto& c : cases) {
    FlexCount count;
    count.value = 77;  // the decoder must overwrite, not keep
    EXPECT_TRUE(count.UnmarshalJSON(c.raw)) << c.raw;
    EXPECT_EQ(count.value, c.want) << c.raw;
  }
}

TEST(FlexCountTest, RefusesNestingBeyondTheBoundWithoutOverflowingTheStack) {
  std::string deep(200000, '[');
  FlexCount count;
  EXPECT_TRUE(count.UnmarshalJSON(deep + std::string(200000, ']')));
  EXPECT_EQ(count.value, 0);

  std::string nested = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(count.UnmarshalJSON(nested));
  EXPECT_EQ(count.value, 1);
}

}  // namespace
}  // namespace korvane::api
