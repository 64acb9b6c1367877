// The appearance-file reader against the JSON grammar: malformed text of every class leaves both
// fields 0 (the file is then as good as absent), and valid objects written unusually are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "theme/appearance.h"

namespace korvane::theme {
namespace {

// One row of either table: a body and the two values the reader must give for it. The reader
// reports no error, so a refused file and a file without usable members look alike, both fields 0.
struct Case {
  const char* name;
  // Held as std::string so that a row can be assembled at start-up: NestedTooDeep joins 100000
  // opening and 100000 closing brackets.
  std::string text;
  // Both expectations are 64-bit because Int64Limits needs the full range from INT64_MIN to
  // INT64_MAX.
  std::int64_t theme;
  std::int64_t background;
};

// Every body here would read as theme 2 / background 4 if the reader overlooked the fault.
const Case kMalformed[] = {
    {"UnterminatedObject", R"({"theme":2,"background":4)", 0, 0},
    {"UnterminatedArray", R"({"theme":2,"background":4,"x":[1)", 0, 0},
    {"UnterminatedString", R"({"theme":2,"background":4,"x":"a})", 0, 0},
    {"TrailingComma", R"({"theme":2,"background":4,})", 0, 0},
    {"TrailingCommaInArray", R"({"theme":2,"background":4,"x":[1,]})", 0, 0},
    {"MissingColon", R"({"theme":2,"background" 4})", 0, 0},
    {"MissingComma", R"({"theme":2 "background":4})", 0, 0},
    {"SingleQuotes", R"({'theme':2,"background":4})", 0, 0},
    {"UnquotedKey", R"({theme:2,"background":4})", 0, 0},
    {"Comment", R"({"theme":2,/**/"background":4})", 0, 0},
    {"LeadingZero", R"({"theme":2,"background":04})", 0, 0},
    {"BareDot", R"({"theme":2,"background":4,"x":.})", 0, 0},
    {"BareMinus", R"({"theme":2,"background":4,"x":-})", 0, 0},
    {"TrailingDot", R"({"theme":2,"background":4,"x":1.})", 0, 0},
    {"LeadingDot", R"({"theme":2,"background":4,"x":.5})", 0, 0},
    {"EmptyExponent", R"({"theme":2,"background":4,"x":1e})", 0, 0},
    {"LeadingPlus", R"({"theme":2,"background":+4})", 0, 0},
    {"NaN", R"({"theme":2,"background":4,"x":NaN})", 0, 0},
    {"Infinity", R"({"theme":2,"background":4,"x":-Infinity})", 0, 0},
    {"RawControlInString", "{\"theme\":2,\"background\":4,\"x\":\"a\tb\"}", 0, 0},
    {"EscapeX", R"({"theme":2,"background":4,"x":"\x41"})", 0, 0},
    {"ShortUnicodeEscape", R"({"theme":2,"background":4,"x":"\u12"})", 0, 0},
    {"TruncatedLiteral", R"({"theme":2,"background":4,"x":tru})", 0, 0},
    {"TruncatedNull", R"({"theme":2,"background":4,"x":nul})", 0, 0},
    {"CapitalisedLiteral", R"({"theme":2,"background":4,"x":True})", 0, 0},
    {"TwoTopLevelValues", R"({"theme":2,"background":4} {"theme":1})", 0, 0},
    {"GarbageAfterValue", R"({"theme":2,"background":4}x)", 0, 0},
    {"EmptyText", "", 0, 0},
    {"OnlyWhiteSpace", " \r\n\t", 0, 0},
    {"LoneByteOrderMark", "\xEF\xBB\xBF", 0, 0},
    {"ByteOrderMarkBeforeObject", "\xEF\xBB\xBF{\"theme\":2,\"background\":4}", 0, 0},
    {"InvalidUtf8OutsideStrings", "{\"theme\":2,\"background\":4,\xFF:1}", 0, 0},
    {"NestedTooDeep",
     R"({"theme":2,"background":4,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", 0, 0},
    {"TopLevelArray", "[2,4]", 0, 0},
    {"TopLevelString", R"("{\"theme\":2}")", 0, 0},
    {"TopLevelNull", "null", 0, 0},
    {"TopLevelNumber", "2", 0, 0},
};

// In a valid object an unusable member costs only itself: OneMemberUnusable gives 0 for the array
// and still reads background as 4. Numbers must be written as plain integers, so 2.0 and 2E0 give
// 0 although their value is 2. 9223372036854775808 is one past INT64_MAX and gives 0, with no
// clamping to the limit. In UnknownMembersOfEveryType the theme 1 nested under "e" must not
// displace the top-level 2.
const Case kUnusual[] = {
    {"Compact", R"({"theme":2,"background":4})", 2, 4},
    {"WhiteSpaceEverywhere", " \r\n\t{ \"theme\"\r: 2 ,\n\"background\" :\t4 } \r\n", 2, 4},
    {"EscapedKeys", R"({"th\u0065me":2,"\u0062ackground":4})", 2, 4},
    {"KeysInOtherLetterCase", R"({"THEME":2,"BackGround":4})", 2, 4},
    {"DuplicateKeysLastWins", R"({"theme":1,"background":5,"Theme":2,"background":4})", 2, 4},
    // The last matching member decides even when it is unusable.
    {"LastDuplicateUnusable", R"({"theme":2,"THEME":"2","background":4})", 0, 4},
    {"UnknownMembersOfEveryType",
     R"({"a":null,"b":true,"c":[1e400,-1e400],"d":123456789012345678901234567890,"e":{"theme":1},)"
     R"("f":"\ud83d\ude00","theme":2,"background":4})",
     2, 4},
    // A lone surrogate escape is valid JSON (a typed decoder reads it as U+FFFD): in a value or
    // in a name it costs only that member.
    {"LoneSurrogateInUnknownMember", R"({"f":"\ud800","theme":2,"background":4})", 2, 4},
    {"LoneSurrogateInAName", R"({"\udc00theme":1,"theme":2,"background":4})", 2, 4},
    {"LoneSurrogateInAMatchingName", R"({"the\ud800me":1,"background":4})", 0, 4},
    {"EmptyObject", "{}", 0, 0},
    {"NullMembers", R"({"theme":null,"background":null})", 0, 0},
    {"OneMemberUnusable", R"({"theme":[],"background":4})", 0, 4},
    {"ObjectMember", R"({"theme":{},"background":4})", 0, 4},
    {"BooleanMember", R"({"theme":true,"background":4})", 0, 4},
    {"Fraction", R"({"theme":2.0,"background":4})", 0, 4},
    {"Exponent", R"({"theme":2E0,"background":4})", 0, 4},
    {"NegativeZero", R"({"theme":-0,"background":4})", 0, 4},
    {"Negative", R"({"theme":-3,"background":-1})", -3, -1},
    {"Int64Limits", R"({"theme":9223372036854775807,"background":-9223372036854775808})", INT64_MAX, INT64_MIN},
    {"BeyondInt64", R"({"theme":9223372036854775808,"background":-9223372036854775809})", 0, 0},
    {"HugeInteger", R"({"theme":123456789012345678901234567890,"background":4})", 0, 4},
    {"SurrogatePairInUnknownKey", R"({"\ud83d\ude00":1,"theme":2})", 2, 0},
};

// Carries the row and nothing else, so the cases share no state and can run in any order.
class AppearanceText : public testing::TestWithParam<Case> {};

// Runs once for each row of both tables; the row's numbers alone say whether the body should be
// read or refused.
TEST_P(AppearanceText, Reads) {
  const Case& c = GetParam();
  appearancePrefs prefs = decodeAppearance(c.text);
  // Both sides are compared as int64_t. The message shows only the first 80 bytes, since
  // NestedTooDeep's body is over 200000 bytes long; for the empty text substr(0, 80) is valid and
  // gives an empty string.
  EXPECT_EQ(static_cast<std::int64_t>(prefs.Theme), c.theme) << c.text.substr(0, 80);
  EXPECT_EQ(static_cast<std::int64_t>(prefs.Background), c.background) << c.text.substr(0, 80);
}

// The lambda makes the row's name the end of the test name, as in
// Malformed/AppearanceText.Reads/TrailingComma. GoogleTest requires these names to be unique
// within one instantiation and to use only letters, digits and underscores, so a new row has to
// follow that.
INSTANTIATE_TEST_SUITE_P(Malformed, AppearanceText, testing::ValuesIn(kMalformed),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
// A prefix of its own lets these rows be filtered apart from the malformed ones, and lets a name
// occur in both tables without a clash.
INSTANTIATE_TEST_SUITE_P(Unusual, AppearanceText, testing::ValuesIn(kUnusual),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace korvane::theme
