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

  // Runs korvane-shot, after `before` when given (a program that runs the rest of its arguments).
  Outcome run(const std::string& now, const std::vector<std::string>& more = {},
              std::vector<std::string> before = {}) {
    std::vector<std::string> args{KORVANE_SHOT, "--ops", KORVANE_FIXTURES "/ops_warnings.json", "--paper",
                                  KORVANE_FIXTURES "/paper_typical.json", "--now", now, "--out",
                                  (dir_ / "shot.png").string()};
    args.insert(args.end(), more.begin(), more.end());
    before.insert(before.end(), args.begin(), args.end());
    return runIn(before);
  }
  Outcome runIn(std::vector<std::string> args) {
    std::vector<char*> envp;
    for (std::string& entry : env_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    return runProgram(std::move(args), "/dev/null", dir_, envp.data());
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

// The labels, buttons and alerts are drawn by the built-in CJK face: a machine without any CJK
// face shows the same picture, pixel for pixel, as one with Debian's Noto Sans CJK. The faces
// are hidden in a mount namespace of the test's own, which needs root (CI runs the tests as root).
TEST_F(ShotCli, PaintsTheSameWithoutACjkFaceOnTheSystem) {
  const std::string noto = "/usr/share/fonts/opentype/noto";  // fonts-noto-cjk
  if (!fs::exists(noto)) GTEST_SKIP() << "no " << noto << " to hide (fonts-noto-cjk)";
  // In the namespace, the directory is an empty tmpfs; fontconfig then knows no face for Chinese.
  const std::string hide = "mount -t tmpfs none " + noto + " && exec \"$0\" \"$@\"";
  const Outcome probe = runIn({"/usr/bin/unshare", "-m", "/bin/sh", "-c", hide, "/bin/sh", "-c",
                               "command -v fc-list >/dev/null || exit 0; fc-list :lang=zh family"});
  if (probe.status != 0)
    GTEST_SKIP() << "cannot hide the CJK faces in a mount namespace (unshare -m and mount need root): "
                 << probe.err;
  ASSERT_EQ(probe.out, "") << "CJK faces outside " << noto << " remain";

  struct Case {
    std::string ops, scale;
  };
  // Between them, the two documents show every kind of alert the fixtures hold.
  const Case cases[] = {{"ops_warnings.json", "1"}, {"ops_critical.json", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops + " at " + c.scale + "x");
    const std::vector<std::string> more = {"--ops", KORVANE_FIXTURES "/" + c.ops, "--server", "0", "--theme", "1",
                                           "--background", "2", "--scale", c.scale};
    const Outcome with = run("1765800000", more);
    ASSERT_EQ(with.status, 0) << with.err;
    const QImage withFaces((dir_ / "shot.png").string().c_str());
    fs::remove(dir_ / "shot.png");
    const Outcome without = run("1765800000", more, {"/usr/bin/unshare", "-m", "/bin/sh", "-c", hide});
    ASSERT_EQ(without.status, 0) << without.err;
    const QImage withoutFaces((dir_ / "shot.png").string().c_str());
    ASSERT_FALSE(withFaces.isNull());
    ASSERT_EQ(withoutFaces.size(), withFaces.size());
    int differing = 0;
    for (int y = 0; y < withFaces.height(); ++y)
      for (int x = 0; x < withFaces.width(); ++x) differing += withFaces.pixel(x, y) != withoutFaces.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// Each watched server's badge comes from the document or error text named for it; the selected
// server's from its own documents. Options that name the selected server, no server or no
// readable document are refused.
TEST_F(ShotCli, PaintsTheWatchedServersBadgesFromDocuments) {
  const Outcome outcome =
      run("1765800000", {"--server", "1", "--theme", "0", "--background", "2", "--watch",
                         "0=" KORVANE_FIXTURES "/ops_healthy.json", "--watch", "2=error:HTTP 500"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const QImage picture((dir_ / "shot.png").string().c_str());
  // The server buttons' top halves, where the badges sit: the three severities' colours of 晴空.
  const auto has = [&](QRgb colour) {
    for (int y = 46; y < 62; ++y)
      for (int x = 140; x < 320; ++x)
        if ((picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
  };
  EXPECT_TRUE(has(qRgb(0x00, 0x8F, 0x72))) << "总控 healthy: green";
  EXPECT_TRUE(has(qRgb(0xB5, 0x77, 0x00))) << "nv2 selected, with warnings: amber";
  EXPECT_TRUE(has(qRgb(0xD8, 0x4D, 0x71))) << "nv unreachable: red";

  struct Refused {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Refused refused[] = {
      {{"--server", "1", "--watch", "1=error:x"}, 2, "--watch names the selected server"},
      {{"--watch", "3=error:x"}, 2, "bad value for --watch"},
      {{"--watch", "1=error:"}, 2, "bad value for --watch"},
      {{"--hover", "3"}, 2, "bad value for --hover"},
      {{"--watch", "1=" KORVANE_FIXTURES "/missing.json"}, 1, "cannot read"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.args.back());
    const Outcome o = run("1765800000", r.args);
    EXPECT_EQ(o.status, r.status);
    EXPECT_NE(o.err.find(r.err), std::string::npos) << o.err;
  }
}

}  // namespace