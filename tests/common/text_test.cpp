// The text helpers the decoders and the cards share.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace korvane {
namespace {

TEST(TrimSpaceTest, TrimsUnicodeWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"  ", ""},
      {" a b ", "a b"},
      {"\t\n\v\f\rx\r\f\v\n\t", "x"},
      {"\xC2\x85x\xC2\xA0", "x"},                           // U+0085, U+00A0
      {"\xE1\x9A\x80x\xE2\x80\x80", "x"},                   // U+1680, U+2000
      {"\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},       // U+200A, U+2028, U+2029
      {"\xE2\x80\xAF\xE2\x81\x9Fx\xE3\x80\x80", "x"},       // U+202F, U+205F, U+3000
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                   // nor is a byte-order mark
      {" \xC2 x", "\xC2 x"},                                // invalid UTF-8 stops the trim
      {"x \xA0", "x \xA0"},                                 // a stray continuation byte too
      {" 多头 ", "多头"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(trimSpace(text), want) << text;
  }
}

// Case folding touches A-Z only: the neighbours of the letter ranges stay apart, and so do the
// Latin-1 letters a locale-aware tolower would fold.
TEST(AsciiCaseTest, FoldsOnlyAsciiLetters) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Location", "lOCATION", true},
      {"AZaz09_-", "azAZ09_-", true},
      {"@[`{", "@[`{", true},
      {"@", "`", false},  // 0x40 and 0x60, just outside the letters
      {"[", "{", false},
      {"\xC0", "\xE0", false},  // À and à in Latin-1
      {"\xC5\xBF", "s", false},  // U+017F is not ASCII folding's business
      {"yes", "yes ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsAsciiNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equalsAsciiNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  for (int i = 0; i < 0x80; ++i) {  // every ASCII byte
    const char c = static_cast<char>(i);
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(asciiLower(c), upper ? static_cast<char>(c + 32) : c) << i;
  }
  EXPECT_EQ(asciiLower('\xC0'), '\xC0');
}

TEST(AsciiCaseTest, PrefixIgnoresCase) {
  EXPECT_TRUE(startsWithAsciiNoCase("LOCATION: /next", "location:"));
  EXPECT_TRUE(startsWithAsciiNoCase("http/1.1 302 Found", "HTTP/"));
  EXPECT_TRUE(startsWithAsciiNoCase("abc", ""));
  EXPECT_FALSE(startsWithAsciiNoCase("Loc", "location:"));
  EXPECT_FALSE(startsWithAsciiNoCase(" location:", "location:"));
}

// The characters outside ASCII that change case onto an ASCII letter, and their look-alikes. The
// two rules are those of comparing ignoring case (a decoder's member names, "spot") and of
// comparing in lower case ("buy", "sell").
TEST(CaseRuleTest, FoldAndLowerOnTrickyCharacters) {
  const struct {
    const char* text;
    const char* word;
    bool fold;
    bool lower;
  } cases[] = {
      {"disk_pct", "disk_pct", true, true},
      {"DISK_PCT", "disk_pct", true, true},
      {"Spot", "spot", true, true},
      {"\xC5\xBFpot", "spot", true, false},          // U+017F LONG S folds to s; already lower case
      {"\xC5\xBF\xC5\xBF" "e", "sse", true, false},
      {"\xE2\x84\xAA" "eep", "keep", true, true},      // U+212A KELVIN SIGN: k under both
      {"\xC4\xB0" "d", "id", false, false},             // U+0130: its lower case is i + U+0307
      {"\xC4\xB1" "d", "id", false, false},             // U+0131 dotless i is no i
      {"\xC3\x9F", "ss", false, false},              // sharp s folds to ss only in full folding
      {"\xEF\xBD\x93pot", "spot", false, false},    // fullwidth s
      {"\xC5\xBF", "k", false, false},
      {"\xE2\x84\xAA", "s", false, false},
      {"\xC5", "s", false, false},                    // a cut sequence
      {"\xE2\x84", "k", false, false},
      {"spot ", "spot", false, false},
      {"spo", "spot", false, false},
      {"", "", true, true},
      {"", "s", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringCase(c.text, c.word, CaseRule::Fold), c.fold) << c.text << " / " << c.word;
    EXPECT_EQ(equalsIgnoringCase(c.text, c.word, CaseRule::Lower), c.lower) << c.text << " / " << c.word;
  }
}

}  // namespace
}  // namespace korvane
