/*
 * Keeps the current theme, a copy of its palette and the current background in three file-local
 * variables, which change only through applyTheme and detail::setCurrentBackground. A theme is
 * checked by looking it up in the palette table, a background by a range test, and both fall back
 * to value 0. The step functions compute the successor and pass it through these same setters, so
 * the getters return stored values without checking anything.
 */
#include "theme/theme.h"

#include <array>

namespace korvane::theme {
namespace {

// Keys must run 0, 1, 2 without gaps: nextTheme takes the successor modulo the table's size, so a
// gap would send that step back to Sky and leave later themes out of the cycle.
constexpr std::array<PaletteEntry, 3> palettes{{
    {ThemeChoice::Sky,
     {
         .bg = Color::hex(0xF5F8FFFF),
         .card = Color::hex(0xFFFFFFB8),
         .line = Color::hex(0xD8DFF2E8),
         .text = Color::hex(0x27304AFF),
         .muted = Color::hex(0x6D7690FF),
         .accent = Color::hex(0x536DFEFF),
         .green = Color::hex(0x008F72FF),
         .red = Color::hex(0xD84D71FF),
         .buttonText = Color::hex(0xFFFFFFFF),
         .border = Color::hex(0xFFFFFFEE),
         .glow = Color::hex(0x72D7FFFF),
     }},
    {ThemeChoice::Candy,
     {
         .bg = Color::hex(0xFFF4FAFF),
         .card = Color::hex(0xFFF8FCBC),
         .line = Color::hex(0xEED6E5E8),
         .text = Color::hex(0x452B49FF),
         .muted = Color::hex(0x846B86FF),
         .accent = Color::hex(0xEF5B9AFF),
         .green = Color::hex(0x009C7CFF),
         .red = Color::hex(0xD83E70FF),
         .buttonText = Color::hex(0xFFFFFFFF),
         .border = Color::hex(0xFFFFFFF2),
         .glow = Color::hex(0xFF8FC3FF),
     }},
    {ThemeChoice::Mint,
     {
         .bg = Color::hex(0xF1FFFBFF),
         .card = Color::hex(0xF8FFFDBC),
         .line = Color::hex(0xD2EBE5E8),
         .text = Color::hex(0x1E3C42FF),
         .muted = Color::hex(0x657E82FF),
         .accent = Color::hex(0x008F9CFF),
         .green = Color::hex(0x008B6AFF),
         .red = Color::hex(0xD75068FF),
         .buttonText = Color::hex(0xFFFFFFFF),
         .border = Color::hex(0xFFFFFFF2),
         .glow = Color::hex(0x56DCC5FF),
     }},
}};

// Initialised to theme 0 so that even a paint before the appearance file is loaded has colours.
constinit ThemeChoice theCurrentTheme = ThemeChoice::Sky;
// Must be the entry for the theme above, since nothing calls applyTheme before the first read.
constinit themeSpec theCurrentPalette = palettes[0].palette;
constinit BackgroundChoice theCurrentBackground = BackgroundChoice::StarlightGirl;

}  // namespace

std::string_view Label(ThemeChoice theme) {
  switch (theme) {
    case ThemeChoice::Candy:
      return "糖果";
    case ThemeChoice::Mint:
      return "薄荷";
    default:
      return "晴空";
  }
}

std::string_view Label(BackgroundChoice background) {
  switch (background) {
    case BackgroundChoice::FlowingLight:
      return "流光";
    case BackgroundChoice::Pure:
      return "纯净";
    case BackgroundChoice::SunnySea:
      return "晴海泳装";
    case BackgroundChoice::CoralSunset:
      return "珊瑚夕照";
    case BackgroundChoice::MoonlitPool:
      return "月夜泳池";
    default:
      return "星光少女";
  }
}

std::span<const PaletteEntry> paletteTable() { return palettes; }

// The result points into the constant table, so it stays valid for the whole run.
const themeSpec* findPalette(ThemeChoice theme) {
  for (const PaletteEntry& entry : palettes) {
    if (entry.theme == theme) return &entry.palette;
  }
  return nullptr;
}

ThemeChoice currentTheme() { return theCurrentTheme; }
// Refers to the live palette, which the next applyTheme overwrites; copy it to keep one set of
// colours.
const themeSpec& currentPalette() { return theCurrentPalette; }
BackgroundChoice currentBackground() { return theCurrentBackground; }

void applyTheme(ThemeChoice theme) {
  const themeSpec* palette = findPalette(theme);
  if (palette == nullptr) {
    theme = ThemeChoice::Sky;
    // Cannot be null, because the table holds Sky. A stored theme of 7, for example, ends up here
    // and becomes 0.
    palette = findPalette(theme);
  }
  theCurrentTheme = theme;
  theCurrentPalette = *palette;
}

void nextTheme() {
  // The current theme is always a table key, so the sum cannot overflow.
  const auto count = static_cast<std::int64_t>(palettes.size());
  applyTheme(static_cast<ThemeChoice>((static_cast<std::int64_t>(theCurrentTheme) + 1) % count));
}

void nextBackground() {
  // From 5, (5 + 1) % 6 gives 0.
  detail::setCurrentBackground(static_cast<BackgroundChoice>(
      (static_cast<std::int64_t>(theCurrentBackground) + 1) % backgroundCount));
}

Color accentSurface(const themeSpec& palette) { return palette.accent.withAlpha(0xB8); }

namespace detail {
void setCurrentBackground(BackgroundChoice background) {
  // Compared as a signed number, so that -1 is caught as well as 6.
  const auto value = static_cast<std::int64_t>(background);
  theCurrentBackground =
      value >= 0 && value < backgroundCount ? background : BackgroundChoice::StarlightGirl;
}
}  // namespace detail

}  // namespace korvane::theme
