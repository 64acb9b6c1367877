// Starts the real dashboard where no window can be opened: it ends with exactly one dated line on
// standard error and status 1, not with Qt's abort and its own messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = KORVANE_BIN;
    char* argv[] = {program.data(), nullptr};
    Outcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << program;
    if (spawned != 0) return outcome;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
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
