#include "theme/appearance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "sandbox.h"

namespace korvane::theme {
namespace {

namespace fs = std::filesystem;
using testing::ConfigSandbox;
using testing::readWhole;
using testing::writeWhole;
using testing::themeClick;
using testing::backgroundClick;

constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();

appearancePrefs prefs(std::int64_t theme, std::int64_t background) {
  return {static_cast<ThemeChoice>(theme), static_cast<BackgroundChoice>(background)};
}

TEST(EncodeAppearance, IsCompactWithThemeFirst) {
  EXPECT_EQ(encodeAppearance(prefs(2, 4)), R"({"theme":2,"background":4})");
  EXPECT_EQ(encodeAppearance(prefs(2, 4)).size(), 26u);
  EXPECT_EQ(encodeAppearance(prefs(minInt, maxInt)),
            R"({"theme":-9223372036854775808,"background":9223372036854775807})");
}

TEST(DecodeAppearance, ReadsEachFieldOnItsOwn) {
  const struct {
    const char* text;
    std::int64_t theme;
    std::int64_t background;
  } cases[] = {
      {R"({"theme":2,"background":4})", 2, 4},
      {R"({"background":4,"theme":2})", 2, 4},
      {" \t\r\n{ \"theme\" : 1 , \"background\" : 5 } \n", 1, 5},
      {R"({"THEME":1,"BackGround":5})", 1, 5},
      {R"({"theme":2,"background":9})", 2, 9},  // ranges are the loader's business
      {R"({"theme":-1,"background":-7})", -1, -7},
      {R"({"background":3})", 0, 3},
      {R"({"theme":1})", 1, 0},
      {R"({})", 0, 0},
      // A member that is not an integer leaves its own field at 0 and nothing else.
      {R"({"theme":"2","background":3})", 0, 3},
      {R"({"theme":null,"background":3})", 0, 3},
      {R"({"theme":true,"background":3})", 0, 3},
      {R"({"theme":1.0,"background":3})", 0, 3},
      {R"({"theme":1e0,"background":3})", 0, 3},
      {R"({"theme":2E+0,"background":3})", 0, 3},
      {R"({"theme":[2],"background":3})", 0, 3},
      {R"({"theme":{"value":2},"background":3})", 0, 3},
      {R"({"theme":-0,"background":3})", 0, 3},
      // The signed 64-bit range, and valid JSON numbers far beyond it.
      {R"({"theme":9223372036854775807,"background":-9223372036854775808})", maxInt, minInt},
      {R"({"theme":9223372036854775808,"background":3})", 0, 3},
      {R"({"theme":-9223372036854775809,"background":3})", 0, 3},
      {R"({"theme":123456789012345678901234567890,"background":3})", 0, 3},
      {R"({"theme":1e400,"background":3})", 0, 3},
      // Other members are ignored, whatever they hold.
      {R"({"other":[1,{"a":"\u00e9\n"}],"theme":1,"x":null,"y":-0.5e-3})", 1, 0},
      {R"({"thème":1,"background ":2,"theme_":1})", 0, 0},
      {R"({"the\u006De":1,"\u0062ackground":2})", 1, 2},  // names compare unescaped
      // Duplicates: the last member of a name decides, whatever case it is written in.
      {R"({"theme":1,"theme":2})", 2, 0},
      {R"({"theme":2,"Theme":null})", 0, 0},
      {R"({"background":"x","BACKGROUND":4})", 0, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAppearance(c.text), prefs(c.theme, c.background)) << c.text;
  }
  const std::string nested =
      R"({"x":)" + std::string(100, '[') + std::string(100, ']') + R"(,"theme":2})";
  EXPECT_EQ(decodeAppearance(nested), prefs(2, 0)) << "ordinary nesting elsewhere is fine";
}

TEST(DecodeAppearance, TextThatIsNotAJsonObjectGivesTheDefaults) {
  const std::string invalid[] = {
      "",
      "   \n",
      "null",
      "2",
      R"("{\"theme\":2}")",
      R"([{"theme":2,"background":4}])",
      R"({"theme":2,"background":4)",
      R"({"theme":2,"background":4,})",
      R"({"theme":2,"background":4}})",
      R"({"theme":2,"background":4} x)",
      R"({"theme":2,"background":4}{})",
      R"({"theme":2 "background":4})",
      R"({'theme':2,"background":4})",
      R"({theme:2,"background":4})",
      R"({"theme":02,"background":4})",
      R"({"theme":+2,"background":4})",
      R"({"theme":2.,"background":4})",
      R"({"theme":2,"background":-})",
      R"({"theme":NaN,"background":4})",
      // Faults in members that are otherwise ignored still make the text invalid.
      R"({"theme":2,"background":4,"x":tru})",
      R"({"theme":2,"background":4,"x":nul})",
      R"({"theme":2,"background":4,"x":.5})",
      R"({"theme":2,"background":4,"x":1e})",
      R"({"theme":2,"background":4,"x":"\q"})",
      R"({"theme":2,"background":4,"x":[1 2]})",
      R"({"theme":2,"background":4,"x":[1,]})",
      R"({"theme":2,"background":4,"x":{"a"}})",
      R"({"theme":[1,],"background":4})",
      "{\"theme\":2,\"background\":4,\"x\":\"\xff\"}",  // not UTF-8
      "{\"theme\":2,\"background\":4,\"x\":\"a\nb\"}",  // raw control character in a string
      "\xEF\xBB\xBF{\"theme\":2,\"background\":4}",       // byte-order mark
      "\f{\"theme\":2,\"background\":4}",                  // white space JSON does not know
      std::string("{\"theme\":2,\"background\":4}\0", 27),
      // Nesting far deeper than any reader allows must fail cleanly, not exhaust the stack.
      R"({"theme":2,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
      R"({"theme":2,"x":)" + std::string(1100, '[') + std::string(1100, ']') + "}",
  };
  for (const std::string& text : invalid) {
    EXPECT_EQ(decodeAppearance(text), prefs(0, 0)) << text.substr(0, 80);
  }
}

// No value may stand more than 512 levels below the top-level object, whatever its kind.
TEST(DecodeAppearance, NestingBoundIsExact) {
  const struct {
    int arrays;         // "x" holds this many nested arrays
    const char* inner;  // inside the innermost one
    bool valid;
  } cases[] = {
      {512, "", true},     // the innermost array stands at level 512
      {512, "1", false},   // and a number inside it at 513
      {511, "1", true},    {511, "{}", true},  {511, R"({"a":1})", false},
      {510, R"({"a":1})", true},               {513, "", false},
  };
  for (const auto& c : cases) {
    const std::string text = R"({"theme":2,"x":)" + std::string(c.arrays, '[') + c.inner +
                             std::string(c.arrays, ']') + R"(,"background":3})";
    EXPECT_EQ(decodeAppearance(text), c.valid ? prefs(2, 3) : prefs(0, 0)) << c.arrays << " " << c.inner;
  }
}

using AppearanceFile = ConfigSandbox;

std::vector<fs::path> listDirectory(const fs::path& directory);

TEST_F(AppearanceFile, PathFollowsTheEnvironmentOnEveryCall) {
  const struct {
    const char* xdg;  // nullptr: unset
    const char* home;
    fs::path expected;
  } cases[] = {
      {"/srv/cfg", "/home/u", "/srv/cfg/qorm-korvane/appearance.json"},
      {nullptr, "/home/u", "/home/u/.config/qorm-korvane/appearance.json"},
      {"", "/home/u", "/home/u/.config/qorm-korvane/appearance.json"},
      {"relative/cfg", "/home/u", "/home/u/.config/qorm-korvane/appearance.json"},
      {"/srv/cfg", nullptr, "/srv/cfg/qorm-korvane/appearance.json"},
      {nullptr, nullptr, "korvane-appearance.json"},
      {nullptr, "", "korvane-appearance.json"},
      {"relative/cfg", nullptr, "korvane-appearance.json"},
  };
  for (const auto& c : cases) {
    c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(appearancePath(), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST_F(AppearanceFile, LoadCorrectsRangesAndIgnoresBadMembers) {
  const struct {
    const char* text;
    ThemeChoice theme;
    BackgroundChoice background;
  } cases[] = {
      {R"({"theme":2,"background":9})", ThemeChoice::Mint, BackgroundChoice::StarlightGirl},
      {R"({"theme":5,"background":3})", ThemeChoice::Sky, BackgroundChoice::SunnySea},
      {R"({"theme":"2","background":3})", ThemeChoice::Sky, BackgroundChoice::SunnySea},
      {R"({"THEME":1,"BACKGROUND":5})", ThemeChoice::Candy, BackgroundChoice::MoonlitPool},
      {R"({"background":4})", ThemeChoice::Sky, BackgroundChoice::CoralSunset},
      {R"({"theme":1,"background":-1})", ThemeChoice::Candy, BackgroundChoice::StarlightGirl},
      {R"({"theme":7,"background":6})", ThemeChoice::Sky, BackgroundChoice::StarlightGirl},
      {R"({"theme":2,"background":4)", ThemeChoice::Sky, BackgroundChoice::StarlightGirl},
      {"", ThemeChoice::Sky, BackgroundChoice::StarlightGirl},
  };
  for (const auto& c : cases) {
    applyTheme(ThemeChoice::Mint);
    writeWhole(defaultFile(), c.text);
    loadAppearance();
    EXPECT_EQ(currentTheme(), c.theme) << c.text;
    EXPECT_EQ(currentPalette(), *findPalette(c.theme)) << c.text;
    EXPECT_EQ(currentBackground(), c.background) << c.text;
    EXPECT_EQ(readWhole(defaultFile()), c.text) << "loading never rewrites the file";
  }
}

TEST_F(AppearanceFile, MissingOrUnreadableFileGivesTheDefaultsAndCreatesNothing) {
  writeWhole(defaultFile(), R"({"theme":2,"background":4})");
  loadAppearance();
  ASSERT_EQ(currentTheme(), ThemeChoice::Mint);

  fs::remove(defaultFile());
  loadAppearance();
  EXPECT_EQ(currentTheme(), ThemeChoice::Sky);
  EXPECT_EQ(currentBackground(), BackgroundChoice::StarlightGirl);
  EXPECT_FALSE(fs::exists(defaultFile()));

  fs::create_directory(defaultFile());  // a directory where the file should be
  applyTheme(ThemeChoice::Candy);
  loadAppearance();
  EXPECT_EQ(currentTheme(), ThemeChoice::Sky);
}

// Only a regular file, or a link to one, is read; anything else at the path counts as missing, at
// once. A FIFO with no writer would block the read, and start-up with it, for ever.
TEST_F(AppearanceFile, SpecialFilesCountAsMissingAtOnce) {
  const fs::path file = defaultFile();
  const fs::path elsewhere = root_ / "dotfiles" / "appearance.json";
  writeWhole(elsewhere, R"({"theme":2,"background":4})");
  const struct {
    const char* name;
    std::function<void()> make;
    ThemeChoice theme;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, ThemeChoice::Sky},
      {"directory", [&] { fs::create_directory(file); }, ThemeChoice::Sky},
      {"dangling link", [&] { fs::create_symlink(root_ / "nowhere.json", file); }, ThemeChoice::Sky},
      {"link loop", [&] { fs::create_symlink(file, file); }, ThemeChoice::Sky},
      {"link to a device", [&] { fs::create_symlink("/dev/zero", file); }, ThemeChoice::Sky},
      {"link to a regular file", [&] { fs::create_symlink(elsewhere, file); }, ThemeChoice::Mint},
      {"relative link to a regular file",
       [&] { fs::create_symlink("../../../dotfiles/appearance.json", file); }, ThemeChoice::Mint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    c.make();
    applyTheme(ThemeChoice::Candy);
    auto loading = std::async(std::launch::async, [] { loadAppearance(); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "loading blocked";
      // Let the blocked reader go, so the test can end.
      const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    loading.wait();
    EXPECT_EQ(currentTheme(), c.theme);
  }
}

// A write goes through a link to the file it names, so the link stays; a write killed before its
// rename leaves a temporary file, which the next successful write removes.
TEST_F(AppearanceFile, WritesThroughLinksAndRemovesLeftTemporaries) {
  const fs::path file = defaultFile();
  const fs::path kept = root_ / "dotfiles" / "korvane" / "appearance.json";
  writeWhole(kept, R"({"theme":0,"background":0})");
  fs::create_directories(file.parent_path());
  fs::create_symlink("../../../dotfiles/korvane/appearance.json", file);
  writeWhole(fs::path(kept.string() + ".tmp-Ab12Cd"), R"({"theme":1,"bac)");
  writeWhole(fs::path(file.string() + ".tmp-Zz9Yy8"), "");
  const fs::path unrelated = kept.parent_path() / "notes.tmp-keep";
  writeWhole(unrelated, "mine");

  themeClick();
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(readWhole(kept), R"({"theme":1,"background":0})");
  EXPECT_EQ(listDirectory(kept.parent_path()), (std::vector<fs::path>{kept, unrelated}));
  EXPECT_EQ(listDirectory(file.parent_path()), std::vector<fs::path>{file});

  // A chain of links ends at the same file; a FIFO in the way is replaced by the file.
  const fs::path second = root_ / "second-link.json";
  fs::create_symlink(file, second);
  ::setenv("XDG_CONFIG_HOME", (root_ / "chained").c_str(), 1);
  const fs::path chained = root_ / "chained" / "qorm-korvane" / "appearance.json";
  fs::create_directories(chained.parent_path());
  fs::create_symlink(second, chained);
  backgroundClick();
  EXPECT_TRUE(fs::is_symlink(chained));
  EXPECT_EQ(readWhole(kept), R"({"theme":1,"background":1})");

  fs::remove(chained);
  ASSERT_EQ(::mkfifo(chained.c_str(), 0600), 0);
  backgroundClick();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(chained)));
  EXPECT_EQ(readWhole(chained), R"({"theme":1,"background":2})");
}

TEST_F(AppearanceFile, OversizedOrBinaryFileGivesTheDefaultsAndStaysUntouched) {
  const std::string object = R"({"theme":2,"background":4})";
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7919 % 251);
  const struct {
    std::string text;
    ThemeChoice theme;
  } cases[] = {
      // White space before the object, up to the limit exactly, then one byte over it.
      {std::string(maxAppearanceBytes - object.size(), ' ') + object, ThemeChoice::Mint},
      {std::string(maxAppearanceBytes - object.size() + 1, ' ') + object, ThemeChoice::Sky},
      {object + std::string(8 * maxAppearanceBytes, ' '), ThemeChoice::Sky},
      {binary, ThemeChoice::Sky},
      {object + binary, ThemeChoice::Sky},
  };
  for (const auto& c : cases) {
    applyTheme(ThemeChoice::Candy);
    writeWhole(defaultFile(), c.text);
    loadAppearance();
    EXPECT_EQ(currentTheme(), c.theme) << c.text.size() << " bytes";
    EXPECT_EQ(currentBackground(), c.theme == ThemeChoice::Mint ? BackgroundChoice::CoralSunset
                                                                : BackgroundChoice::StarlightGirl);
    EXPECT_EQ(fs::file_size(defaultFile()), c.text.size()) << "loading never rewrites the file";
  }
}

TEST_F(AppearanceFile, SaveWritesTheCompactFileAndLoadReadsItBack) {
  backgroundClick();  // default state, one click on the background button
  EXPECT_EQ(readWhole(defaultFile()), R"({"theme":0,"background":1})");

  applyTheme(ThemeChoice::Mint);
  for (int i = 0; i < 3; ++i) backgroundClick();
  EXPECT_EQ(readWhole(defaultFile()), R"({"theme":2,"background":4})");

  resetAppearance();
  loadAppearance();
  EXPECT_EQ(currentTheme(), ThemeChoice::Mint);
  EXPECT_EQ(currentBackground(), BackgroundChoice::CoralSunset);
}

TEST_F(AppearanceFile, CreatesMissingDirectoriesAs0755AndTheFileAs0600) {
  const fs::path config = root_ / "deep" / "er" / "config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  themeClick();
  const fs::path file = config / "qorm-korvane" / "appearance.json";
  ASSERT_EQ(readWhole(file), R"({"theme":1,"background":0})");

  struct stat info {};
  for (const fs::path& directory : {root_ / "deep", root_ / "deep" / "er", config,
                                    config / "qorm-korvane"}) {
    ASSERT_EQ(::stat(directory.c_str(), &info), 0) << directory;
    EXPECT_EQ(info.st_mode & 07777, 0755u) << directory;
  }
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A rewrite replaces the file and keeps it private, even after someone opened it up.
  ::chmod(file.c_str(), 0644);
  themeClick();
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(readWhole(file), R"({"theme":2,"background":0})");
}

TEST_F(AppearanceFile, WithoutAConfigurationDirectoryTheWorkingDirectoryIsUsed) {
  const fs::path work = root_ / "work";
  fs::create_directory(work);
  fs::current_path(work);
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");

  backgroundClick();
  EXPECT_EQ(readWhole(work / "korvane-appearance.json"), R"({"theme":0,"background":1})");
  EXPECT_FALSE(fs::exists(root_ / "home"));

  applyTheme(ThemeChoice::Sky);
  loadAppearance();
  EXPECT_EQ(currentBackground(), BackgroundChoice::FlowingLight);
}

std::vector<fs::path> listDirectory(const fs::path& directory) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  return names;
}

// A disk that fills up in the middle of the write: a file limit of a few bytes makes write() fail
// part-way, for root as well. An in-place rewrite would leave a truncated file behind.
TEST_F(AppearanceFile, AFailedWriteKeepsThePreviousFileWhole) {
  applyTheme(ThemeChoice::Mint);
  for (int i = 0; i < 4; ++i) backgroundClick();
  const std::string before = readWhole(defaultFile());
  ASSERT_EQ(before, R"({"theme":2,"background":4})");

  struct sigaction ignore {};
  struct sigaction previousAction {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
  rlimit previousLimit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
  rlimit tiny = previousLimit;
  tiny.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);

  themeClick();
  backgroundClick();

  ::setrlimit(RLIMIT_FSIZE, &previousLimit);
  ::sigaction(SIGXFSZ, &previousAction, nullptr);

  EXPECT_EQ(readWhole(defaultFile()), before);
  EXPECT_EQ(listDirectory(defaultFile().parent_path()), std::vector<fs::path>{defaultFile()})
      << "no temporary file is left behind";
  // The new choice still holds for this run.
  EXPECT_EQ(currentTheme(), ThemeChoice::Sky);
  EXPECT_EQ(currentBackground(), BackgroundChoice::MoonlitPool);

  // And the next write that can succeed stores it.
  backgroundClick();
  EXPECT_EQ(readWhole(defaultFile()), R"({"theme":0,"background":0})");
}

TEST_F(AppearanceFile, AnUncreatableDirectoryIsSilentAndKeepsTheChoice) {
  writeWhole(root_ / "blocker", "not a directory");
  ::setenv("XDG_CONFIG_HOME", (root_ / "blocker" / "config").c_str(), 1);
  themeClick();
  backgroundClick();
  EXPECT_EQ(currentTheme(), ThemeChoice::Candy);
  EXPECT_EQ(currentBackground(), BackgroundChoice::FlowingLight);
  EXPECT_EQ(readWhole(root_ / "blocker"), "not a directory");
}

// Root may write anywhere, so a read-only directory only stops other users.
TEST_F(AppearanceFile, AReadOnlyDirectoryKeepsThePreviousFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  themeClick();
  ASSERT_EQ(::chmod(defaultFile().parent_path().c_str(), 0555), 0);
  themeClick();
  ::chmod(defaultFile().parent_path().c_str(), 0755);
  EXPECT_EQ(readWhole(defaultFile()), R"({"theme":1,"background":0})");
  EXPECT_EQ(currentTheme(), ThemeChoice::Mint);
}

}  // namespace
}  // namespace korvane::theme
