#pragma once
// The appearance file: the program's only persistent state, the user's theme and background.
//
// Stored as {"theme":T,"background":B} (compact, no white space, no final newline) in
// <configuration directory>/qorm-korvane/appearance.json, or korvane-appearance.json in the working
// directory when the platform names no configuration directory. Every failure here is silent: the
// program falls back to the defaults or keeps the choice for the current run only.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "theme/theme.h"

namespace korvane::theme {

struct appearancePrefs {
  ThemeChoice Theme = ThemeChoice::Sky;
  BackgroundChoice Background = BackgroundChoice::StarlightGirl;

  friend bool operator==(const appearancePrefs&, const appearancePrefs&) = default;
};

// Where the file lives. Asks the environment anew on every call.
//   Linux: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when HOME is not empty.
//   macOS: $HOME/Library/Application Support. Windows: the roaming application-data folder.
std::filesystem::path appearancePath();

// A larger file is not read at all and counts as missing (the defaults); this program writes
// about thirty bytes.
inline constexpr std::size_t maxAppearanceBytes = 1 << 20;

// Reads the file and makes its choice current: an out-of-range background becomes 0, and the
// theme goes through applyTheme (an unknown theme becomes 0). Run once at start-up.
void loadAppearance();
// Writes the current theme and background: the frame driver calls it after each theme or
// background step, within the frame that handled the click. The file is replaced atomically (temporary file in the
// same directory, flushed to disk, renamed over the old one), so a crash or a full disk leaves the
// previous choice intact; the directory is made 0755 and the file 0600.
void saveAppearance();

// The file's text for `prefs`, e.g. {"theme":2,"background":4}.
std::string encodeAppearance(const appearancePrefs& prefs);
// Reads any JSON object: member names match ignoring ASCII case and the last matching member
// decides; a field whose member is missing, null, not an integer written without fraction or
// exponent, or outside the signed 64-bit range stays 0. Text that is not valid JSON, or a value
// that is not an object, gives 0, 0. No range checks: those belong to loadAppearance.
appearancePrefs decodeAppearance(std::string_view text);

}  // namespace korvane::theme
