// The dashboard's entry: prepares the appearance, opens the window and hands the main thread to
// Qt's event loop, which runs the program's `loop` (app/loop.h) as the window's handler.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <latch>
#include <thread>

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include "state/client_feeds.h"
#include "app/loop.h"
#include "gui/text.h"
#include "gui/window.h"
#include "pictures/decode.h"
#include "pictures/pictures.h"
#include "theme/appearance.h"

#ifdef KORVANE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// Ends the process at once, even while a fetch waits on the network: the refresh threads are
// abandoned rather than joined, and no destructor runs that could wait for them.
[[noreturn]] void finish(const std::optional<std::string>& error) {
  if (error) {
    const std::string line =
        korvane::app::fatalLine(std::chrono::system_clock::now(), *error) + "\n";
    std::fputs(line.c_str(), stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(error ? 1 : 0);
}

// Qt's own log is not the program's output: the fatal line is. KORVANE_QT_DEBUG=1 lets Qt's
// messages through to its default handler, for finding out why the window system misbehaves.
QtMessageHandler qtDefaultHandler = nullptr;
bool qtDebug = false;
std::atomic<bool> applicationReady{false};
std::string lastPlatformWarning;  // Qt's reason, logged just before it gives up on the platform

std::string firstLine(const QString& message) {
  std::string text = message.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
  return text.empty() ? "Qt gave up" : text;
}

// Called on any thread. A fatal message would end the process with Qt's abort (status 134); it
// ends the program's way instead: without a window system (no display, a display that does not
// answer, an unknown platform) the application object cannot be made, and that is the
// window's error.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qtDebug && qtDefaultHandler != nullptr && type != QtFatalMsg) qtDefaultHandler(type, context, message);
  if (type == QtFatalMsg) {
    if (qtDebug) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (!applicationReady) {
      finish("cannot open the window: " +
             (lastPlatformWarning.empty() ? firstLine(message) : lastPlatformWarning));
    }
    finish(firstLine(message));
  }
  if (!applicationReady && type != QtDebugMsg && type != QtInfoMsg && context.category != nullptr &&
      QByteArrayView(context.category).startsWith("qt.qpa")) {
    lastPlatformWarning = firstLine(message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto entered = std::chrono::system_clock::now();
#ifdef KORVANE_FONTCONFIG
  // Before the first frame can lay out any text, fontconfig must have read its configuration
  // (dozens of XML files) and font caches, and the built-in faces must be registered with Qt's
  // font database: together some 15 ms that would otherwise sit on this thread between the
  // window's creation and its first frame. Both are done once per process by whichever thread
  // comes first (Qt's font database is thread-safe; the faces are registered under a static's
  // guard, so a frame that needs them sooner waits for them), so a thread of its own does them
  // while Qt starts and the window opens: fontconfig at once, the faces once the application
  // object, which the font database needs, exists.
  std::latch applicationMade(1);
  std::thread([&applicationMade] {
    FcInit();
    applicationMade.wait();
    korvane::gui::loadFonts();
  }).detach();
#endif
  if (const char* debug = std::getenv("KORVANE_QT_DEBUG"); debug != nullptr && *debug == '1') qtDebug = true;
  qtDefaultHandler = qInstallMessageHandler(onQtMessage);
  QGuiApplication app(argc, argv);
  applicationReady = true;
#ifdef KORVANE_FONTCONFIG
  applicationMade.count_down();
#endif
  // The palettes are constant data; the appearance file is read before the window opens. No
  // picture is decoded here: the first frame shows the preview of its picture and asks for it to
  // be decoded off this thread. The application object comes first only because Qt wants it
  // before any other of its GUI objects; it opens no window.
  korvane::theme::loadAppearance();

  korvane::ClientFeeds feeds;
  korvane::app::EventLoop loop(feeds, finish);
  korvane::gui::Window window(
      korvane::gui::WindowOptions{.title = "瞭望舱 · BTC 量化站",
                                  .width = 1180,
                                  .height = 760,
                                  .minWidth = 760,
                                  .minHeight = 520,
                                  .icon = korvane::pictures::appIcon()},
      [&loop](korvane::gui::Window& w, const korvane::gui::WindowEvent& event) {
        loop.handle(w, event);
      });
  // KORVANE_FRAME_TIMES=1: prints when `main` was entered, when the first frame and the first
  // frame with data were handed to the window, and when each picture was decoded, as Unix time in
  // nanoseconds, and how long the first frame with data took to lay out and to paint, for
  // start-up measurements (bench/perf.sh) and for tests that need the picture itself on screen.
  if (const char* times = std::getenv("KORVANE_FRAME_TIMES"); times != nullptr && *times == '1') {
    const auto unixNanos = [](std::chrono::system_clock::time_point t) {
      return static_cast<long long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
    };
    std::fprintf(stderr, "korvane: main %lld\n", unixNanos(entered));
    korvane::pictures::onPictureDecoded([unixNanos](korvane::pictures::StoredPicture picture, bool ready) {
      std::fprintf(stderr, "korvane: picture %c %s %lld\n", "ABCD"[static_cast<int>(picture)],
                   ready ? "decoded" : "failed", unixNanos(std::chrono::system_clock::now()));
    });
    loop.onFrameShown([unixNanos, first = true, data = true](
                          const korvane::app::EventLoop::ShownFrame& frame) mutable {
      const long long now = unixNanos(std::chrono::system_clock::now());
      if (first) std::fprintf(stderr, "korvane: first frame %lld\n", now);
      if (frame.withData && data) {
        std::fprintf(stderr, "korvane: first frame with data %lld\n", now);
        using Ms = std::chrono::duration<double, std::milli>;
        std::fprintf(stderr, "korvane: data frame layout %.1f ms, paint %.1f ms\n",
                     Ms(frame.layout).count(), Ms(frame.paint).count());
        data = false;
      }
      first = false;
    });
  }
  loop.start(window);
  QGuiApplication::exec();
  // Qt's loop ends only when the last window closed, and the close has already exited the
  // process; should it end otherwise, that is an ordinary end.
  finish(std::nullopt);
}
