// Drives the real korvane-shot binary: a picture from the fixture documents, with standard error
// kept for the program's own errors, and its refusal of a moment the clock cannot hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::Outcome;
using korvane::testing::runProgram;

class ShotCli : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("korvane-shot-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Qt remarks on a missing runtime directory: the environment the tool used to chatter in.
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("QT_", 0) != 0) env_.push_back(entry);
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const std::string& now) {
    std::vector<char*> envp;
    for (std::string& entry : env_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    return runProgram({KORVANE_SHOT, "--ops", KORVANE_FIXTURES "/ops_warnings.json", "--paper",
                       KORVANE_FIXTURES "/paper_typical.json", "--now", now, "--out", (dir_ / "shot.png").string()},
                      "/dev/null", dir_, envp.data());
  }

  fs::path dir_;
  std::vector<std::string> env_;
};

TEST_F(ShotCli, PaintsWithNothingOnStandardError) {
  const Outcome outcome = run("1765800000");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const QImage picture((dir_ / "shot.png").string().c_str());
  EXPECT_EQ(picture.size(), QSize(1180, 760));
}

TEST_F(ShotCli, RefusesAMomentTheClockCannotHold) {
  // The clock counts nanoseconds in 64 bits: about 9.2e9 seconds either side of 1970.
  for (const std::string now : {"9300000000", "-9300000000", "9223372036854775807"}) {
    SCOPED_TRACE(now);
    const Outcome outcome = run(now);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("bad value for --now: " + now), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
  }
}

}  // namespace
