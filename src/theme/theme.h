#pragma once
// The three colour themes, the six backgrounds and the program-wide current choice of each.
// Nothing here reads or writes files or calls out of this header's own state: the appearance file
// (theme/appearance.h) is read and written by those who step or load the choices.
//
// The current theme, palette and background are plain program-wide values: they are written during
// start-up and afterwards only on the GUI thread, and read there without a lock. The frame driver
// copies the current palette once per frame and hands the copy down, so a theme change shows in
// the very next frame and every card of a frame draws in the same colours.
#include <cstdint>
#include <span>
#include <string_view>

#include "common/color.h"

namespace korvane::theme {

// One palette: eleven colour slots, in this order.
struct themeSpec {
  Color bg;
  Color card;
  Color line;
  Color text;
  Color muted;
  Color accent;
  Color green;
  Color red;
  Color buttonText;
  Color border;
  Color glow;

  friend constexpr bool operator==(const themeSpec&, const themeSpec&) = default;
};

// Any 64-bit value can arrive from the appearance file; only the named ones have a palette.
enum class ThemeChoice : std::int64_t {
  Sky = 0,    // "晴空", the default
  Candy = 1,  // "糖果"
  Mint = 2,   // "薄荷"
};

// Any 64-bit value can be labelled; the current background is always one of the six named ones.
enum class BackgroundChoice : std::int64_t {
  StarlightGirl = 0,  // "星光少女": stored picture A, the default
  FlowingLight = 1,   // "流光": diagonal gradient from bg to glow
  Pure = 2,           // "纯净": the bg fill alone
  SunnySea = 3,       // "晴海泳装": stored picture B
  CoralSunset = 4,    // "珊瑚夕照": stored picture C
  MoonlitPool = 5,    // "月夜泳池": stored picture D
};
inline constexpr std::int64_t backgroundCount = 6;

// The theme's name; every value but 1 and 2 reads "晴空". UTF-8.
std::string_view Label(ThemeChoice theme);
// The background's name; every value outside 1..5 reads "星光少女". UTF-8.
std::string_view Label(BackgroundChoice background);

struct PaletteEntry {
  ThemeChoice theme;
  themeSpec palette;
};
// The palette table, in key order. Its keys are the list of valid themes. Constant data, so it is
// complete before anything else of the program runs.
std::span<const PaletteEntry> paletteTable();
// The palette of `theme`, or nullptr when the table has no entry for it.
const themeSpec* findPalette(ThemeChoice theme);

ThemeChoice currentTheme();
const themeSpec& currentPalette();
BackgroundChoice currentBackground();

// Makes `theme` current with its palette; a theme the table does not hold becomes 0 "晴空".
void applyTheme(ThemeChoice theme);
// 0 → 1 → 2 → 0. Only the current choice changes: the frame driver that takes the step stores
// both choices with saveAppearance (theme/appearance.h) right after it.
void nextTheme();
// 0 → 1 → … → 5 → 0; stored as for nextTheme.
void nextBackground();
// The palette's accent with alpha 0xB8: the surface of the refresh and the selected server button.
Color accentSurface(const themeSpec& palette);

namespace detail {
// Only the appearance file's loader sets the background directly; out-of-range values become 0.
void setCurrentBackground(BackgroundChoice background);
}  // namespace detail

}  // namespace korvane::theme
