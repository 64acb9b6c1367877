/*
 * Pins the names, colours and stepping order of the themes and backgrounds, and the exact JSON
 * text a save leaves behind. Applying or stepping changes one current choice shared by the whole
 * test process. The plain tests that apply a theme therefore put Sky back at the end, while the
 * ThemeCycle tests rely on the sandbox fixture to reload the defaults first. Their expected values
 * hold only when both choices start at 0.
 */
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "sandbox.h"

namespace korvane::theme {
namespace {

using testing::ConfigSandbox;
using testing::readWhole;
using testing::backgroundClick;

constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();

// One number is read as both enums because their ranges differ: themes end at 2, backgrounds at 5.
// Row 4 thus expects a real background name beside the first theme's name, while 6, -1 and the
// integer limits must give the first name of both.
TEST(ThemeLabels, EveryValueHasItsNameAndOutOfRangeFallsBack) {
  const struct {
    std::int64_t value;
    const char* theme;
    const char* background;
  } cases[] = {
      {0, "晴空", "星光少女"},     {1, "糖果", "流光"},         {2, "薄荷", "纯净"},
      {3, "晴空", "晴海泳装"},     {4, "晴空", "珊瑚夕照"},     {5, "晴空", "月夜泳池"},
      {6, "晴空", "星光少女"},     {-1, "晴空", "星光少女"},    {minInt, "晴空", "星光少女"},
      {maxInt, "晴空", "星光少女"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Label(static_cast<ThemeChoice>(c.value)), c.theme) << c.value;
    EXPECT_EQ(Label(static_cast<BackgroundChoice>(c.value)), c.background) << c.value;
  }
}

// The colours as the palette is published, #RRGGBBAA, parsed independently of Color::hex.
Color parseColor(const char* text) {
  // Each %2x takes two hex digits, so "#536DFEFF" gives 83, 109, 254, 255, and sscanf returns 4
  // only when all four channels matched. The zeros keep a malformed text from leaving unset
  // values, since a failed expectation does not stop the function.
  unsigned r = 0, g = 0, b = 0, a = 0;
  EXPECT_EQ(std::sscanf(text, "#%2x%2x%2x%2x", &r, &g, &b, &a), 4) << text;
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
          static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
}

TEST(PaletteTable, HoldsExactlyThePublishedColours) {
  const struct {
    const char* slot;
    // A pointer to member lets one row read the same slot from each of the three palettes.
    Color themeSpec::*member;
    const char* colours[3];
  } rows[] = {
      {"bg", &themeSpec::bg, {"#F5F8FFFF", "#FFF4FAFF", "#F1FFFBFF"}},
      {"card", &themeSpec::card, {"#FFFFFFB8", "#FFF8FCBC", "#F8FFFDBC"}},
      {"line", &themeSpec::line, {"#D8DFF2E8", "#EED6E5E8", "#D2EBE5E8"}},
      {"text", &themeSpec::text, {"#27304AFF", "#452B49FF", "#1E3C42FF"}},
      {"muted", &themeSpec::muted, {"#6D7690FF", "#846B86FF", "#657E82FF"}},
      {"accent", &themeSpec::accent, {"#536DFEFF", "#EF5B9AFF", "#008F9CFF"}},
      {"green", &themeSpec::green, {"#008F72FF", "#009C7CFF", "#008B6AFF"}},
      {"red", &themeSpec::red, {"#D84D71FF", "#D83E70FF", "#D75068FF"}},
      {"buttonText", &themeSpec::buttonText, {"#FFFFFFFF", "#FFFFFFFF", "#FFFFFFFF"}},
      {"border", &themeSpec::border, {"#FFFFFFEE", "#FFFFFFF2", "#FFFFFFF2"}},
      {"glow", &themeSpec::glow, {"#72D7FFFF", "#FF8FC3FF", "#56DCC5FF"}},
  };
  // Fatal on a mismatch, because the loop below indexes the table up to 2.
  ASSERT_EQ(paletteTable().size(), 3u);
  for (std::int64_t theme = 0; theme < 3; ++theme) {
    EXPECT_EQ(paletteTable()[static_cast<std::size_t>(theme)].theme,
              static_cast<ThemeChoice>(theme));
    const themeSpec* palette = findPalette(static_cast<ThemeChoice>(theme));
    ASSERT_NE(palette, nullptr);
    for (const auto& row : rows) {
      EXPECT_EQ((palette->*row.member).rgba(), parseColor(row.colours[theme]).rgba())
          << "theme " << theme << " slot " << row.slot;
    }
  }
}

TEST(ApplyTheme, UnknownThemesFallBackToTheFirst) {
  const struct {
    std::int64_t requested;
    ThemeChoice expected;
  } cases[] = {
      {0, ThemeChoice::Sky},  {1, ThemeChoice::Candy},  {2, ThemeChoice::Mint},
      {3, ThemeChoice::Sky},  {7, ThemeChoice::Sky},    {-1, ThemeChoice::Sky},
      {minInt, ThemeChoice::Sky}, {maxInt, ThemeChoice::Sky},
  };
  for (const auto& c : cases) {
    applyTheme(ThemeChoice::Mint);  // start elsewhere so that a missed write shows
    applyTheme(static_cast<ThemeChoice>(c.requested));
    EXPECT_EQ(currentTheme(), c.expected) << c.requested;
    EXPECT_EQ(currentPalette(), *findPalette(c.expected)) << c.requested;
  }
  applyTheme(ThemeChoice::Sky);
}

// The colour bytes stay and only the last byte changes: Sky's accent #536DFEFF becomes 0x536DFEB8,
// an alpha of 184 instead of 255.
TEST(AccentSurface, IsTheAccentAtAlphaB8InEveryTheme) {
  const struct {
    ThemeChoice theme;
    std::uint32_t expected;
  } cases[] = {
      {ThemeChoice::Sky, 0x536DFEB8},
      {ThemeChoice::Candy, 0xEF5B9AB8},
      {ThemeChoice::Mint, 0x008F9CB8},
  };
  for (const auto& c : cases) {
    applyTheme(c.theme);
    EXPECT_EQ(accentSurface(currentPalette()).rgba(), c.expected);
  }
  applyTheme(ThemeChoice::Sky);
}

using ThemeCycle = ConfigSandbox;

TEST_F(ThemeCycle, ThreeStepsComeBackAndOnlyTheSaveAfterEachWritesTheFile) {
  const char* files[] = {
      R"({"theme":1,"background":0})",
      R"({"theme":2,"background":0})",
      R"({"theme":0,"background":0})",
  };
  const ThemeChoice themes[] = {ThemeChoice::Candy, ThemeChoice::Mint, ThemeChoice::Sky};
  // readWhole returns an empty string when the file cannot be opened, so step 0 can compare with
  // "" before the first save.
  for (int step = 0; step < 3; ++step) {
    nextTheme();
    EXPECT_EQ(currentTheme(), themes[step]);
    EXPECT_EQ(currentPalette(), *findPalette(themes[step]));
    // The step itself writes nothing: the file still holds the previous choice (none at first).
    EXPECT_EQ(readWhole(defaultFile()), step == 0 ? "" : files[step - 1]) << "step " << step;
    saveAppearance();
    EXPECT_EQ(readWhole(defaultFile()), files[step]) << "step " << step;
  }
}

TEST_F(ThemeCycle, SixBackgroundStepsComeBackAndEachRewritesTheFileWithTheTheme) {
  applyTheme(ThemeChoice::Mint);
  for (std::int64_t step = 1; step <= 6; ++step) {
    backgroundClick();
    // Step 5 expects 5 and step 6 wraps to 0. The theme must stay 2 in each saved text, since a
    // save writes both choices.
    const std::int64_t expected = step % 6;
    EXPECT_EQ(currentBackground(), static_cast<BackgroundChoice>(expected));
    EXPECT_EQ(readWhole(defaultFile()),
              R"({"theme":2,"background":)" + std::to_string(expected) + "}");
  }
  EXPECT_EQ(currentTheme(), ThemeChoice::Mint);
}

}  // namespace
}  // namespace korvane::theme
