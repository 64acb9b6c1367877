// The notifier where there is no session bus to reach: the attention request still happens and
// nothing at all is written to standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QWindow>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "gui/notifier.h"

namespace korvane::gui {
namespace {

#ifndef _WIN32
TEST(Notifier, WithoutASessionBusPrintsNothing) {
  // A bus address that leads nowhere; read by Qt at the first use of the session bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-test-bus");
  QWindow window;
  window.resize(200, 100);
  window.show();

  QTemporaryFile capture;
  ASSERT_TRUE(capture.open());
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(capture.handle(), STDERR_FILENO), 0);
  {
    Notifier notifier(&window);
    notifier.notify("瞭望舱 · 严重告警", "数据源 · 运维接口不可达\nHTTP 500");
    notifier.notify("瞭望舱 · 严重告警", "本机 · 磁盘空间紧张\n已使用 95.0%");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  capture.seek(0);
  EXPECT_EQ(capture.readAll().toStdString(), "");
}
#endif

}  // namespace
}  // namespace korvane::gui
