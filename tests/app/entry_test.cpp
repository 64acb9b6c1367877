// Starts the real dashboard where no window can be opened: it ends with exactly one dated line on
// standard error and status 1, not with Qt's abort and its own messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::Outcome;

class Entry : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-entry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the dashboard with this process's environment less anything that names a display or a
  // platform, plus `extra` ("NAME=value").
  Outcome run(const std::vector<std::string>& extra) {
    const char* dropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=",
                             "HOME=", "XDG_CONFIG_HOME=", "KORVANE_QT_DEBUG="};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool keep = true;
      for (const char* name : dropped) keep = keep && entry.rfind(name, 0) != 0;
      if (keep) env.push_back(entry);
    }
    env.push_back("HOME=" + (dir_ / "home").string());
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    return korvane::testing::runProgram({KORVANE_BIN}, "/dev/null", dir_, envp.data());
  }

  fs::path dir_;
};

const std::regex fatalLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} cannot open the window: [^\n]+\n)");

TEST_F(Entry, WithoutAWindowSystemOneDatedLineAndStatus1) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    const char* reason;  // in the line
  } cases[] = {
      {"no display", {}, "could not connect to display"},
      {"a display nobody serves", {"DISPLAY=:4093"}, "could not connect to display :4093"},
      {"an unknown platform", {"QT_QPA_PLATFORM=no-such-platform"}, "no-such-platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(std::regex_match(outcome.err, fatalLine)) << outcome.err;
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

// The debugging switch lets Qt's own messages through; the program's line still ends the output.
TEST_F(Entry, QtDebugSwitchShowsQtsMessagesToo) {
  const Outcome outcome = run({"KORVANE_QT_DEBUG=1"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("qt.qpa.xcb: could not connect to display"), std::string::npos) << outcome.err;
  const std::size_t lastLine = outcome.err.rfind('\n', outcome.err.size() - 2);
  ASSERT_NE(lastLine, std::string::npos) << outcome.err;
  EXPECT_TRUE(std::regex_match(outcome.err.substr(lastLine + 1), fatalLine)) << outcome.err;
}

}  // namespace
