#pragma once
// A throw-away configuration home: HOME and XDG_CONFIG_HOME point into a fresh temporary
// directory for the duration of a test, so nothing touches the real user's settings, and the
// current appearance is reset to the defaults.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "theme/appearance.h"
#include "theme/theme.h"

namespace korvane::theme {

inline void PrintTo(const appearancePrefs& prefs, std::ostream* out) {
  *out << "{theme " << static_cast<std::int64_t>(prefs.Theme) << ", background "
       << static_cast<std::int64_t>(prefs.Background) << "}";
}

namespace testing {

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  char chunk[4096];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  return text;
}

inline void writeWhole(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

#ifdef _WIN32
// Windows keeps the file in the roaming application-data folder, which no variable redirects;
// these tests run in a throwaway wine prefix, so that folder is the sandbox, emptied around each
// test.
class ConfigSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("korvane-theme-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_);
    savedCwd_ = std::filesystem::current_path();
    resetAppearance();
  }

  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    std::error_code ignored;
    std::filesystem::remove_all(defaultFile().parent_path(), ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  void resetAppearance() {
    std::error_code ignored;
    std::filesystem::remove_all(defaultFile().parent_path(), ignored);
    loadAppearance();
    ASSERT_EQ(currentTheme(), ThemeChoice::Sky);
    ASSERT_EQ(currentBackground(), BackgroundChoice::StarlightGirl);
  }

  std::filesystem::path defaultFile() const { return appearancePath(); }

  std::filesystem::path root_;

 private:
  std::filesystem::path savedCwd_;
};
#else
class ConfigSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-theme-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    saveVariable("HOME", savedHome_);
    saveVariable("XDG_CONFIG_HOME", savedXdg_);
    savedCwd_ = std::filesystem::current_path();
    savedUmask_ = ::umask(022);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    resetAppearance();
  }

  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    restoreVariable("HOME", savedHome_);
    restoreVariable("XDG_CONFIG_HOME", savedXdg_);
    ::umask(savedUmask_);
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  // Back to theme 0 and background 0 by loading from an empty configuration home.
  void resetAppearance() {
    ::setenv("XDG_CONFIG_HOME", (root_ / "empty").c_str(), 1);
    loadAppearance();
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(currentTheme(), ThemeChoice::Sky);
    ASSERT_EQ(currentBackground(), BackgroundChoice::StarlightGirl);
  }

  std::filesystem::path defaultFile() const {
    return root_ / "home" / ".config" / "qorm-korvane" / "appearance.json";
  }

  std::filesystem::path root_;

 private:
  static void saveVariable(const char* name, std::optional<std::string>& slot) {
    if (const char* value = std::getenv(name)) slot = value;
  }
  static void restoreVariable(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::optional<std::string> savedHome_;
  std::optional<std::string> savedXdg_;
  std::filesystem::path savedCwd_;
  mode_t savedUmask_ = 022;
};
#endif

// A click on the theme or background button as the frame driver handles it: the step, then the
// save of both choices.
inline void themeClick() {
  nextTheme();
  saveAppearance();
}
inline void backgroundClick() {
  nextBackground();
  saveAppearance();
}

}  // namespace testing
}  // namespace korvane::theme
