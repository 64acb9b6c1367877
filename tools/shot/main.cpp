// korvane-shot: paints one frame of the dashboard into a PNG, without a window.
//
// It builds what the dashboard builds — the real State over the real HTTPS feeds, the UI, the
// palette and the decoded pictures — waits until the chosen server's two documents arrived, lays
// one frame out and replays its op list onto a QImage. The theme and background are set in memory
// only: the appearance file is neither read nor written. With --ops and --paper the documents come
// from files instead, and with --now every clock the frame reads is that time, so the same
// arguments give the same pixels: the check that a change to the cards left them as they were.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "state/client_feeds.h"
#include "state/file_feeds.h"
#include "state/servers.h"
#include "state/state.h"
#include "api/decode.h"
#include "gui/input.h"
#include "gui/painter.h"
#include "gui/window.h"
#include "pictures/pictures.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace {

constexpr std::string_view usage = R"(Usage: korvane-shot [options] --out FILE.png

Paints one frame of the dashboard into a PNG without opening a window. Fetches both documents
of the chosen server over HTTPS as the dashboard does (the same client, TLS verified, so point
SSL_CERT_FILE at korvane-station's ca.pem when shooting the simulator), waits until both have
arrived, then lays out and paints the frame. The appearance file is neither read nor written.
With --ops and --paper the two documents are read from files instead (no network), and with
--now the frame is painted as at that moment: the same arguments give the same picture.

Options:
  --theme N        0 晴空, 1 糖果, 2 薄荷 (default 0)
  --background N   0 星光少女, 1 流光, 2 纯净, 3 晴海泳装, 4 珊瑚夕照, 5 月夜泳池 (default 0)
  --server N       0 总控, 1 nv2, 2 nv (default 0)
  --size WxH       window size in dp (default 1180x760)
  --scale S        device pixels per dp, e.g. 1 or 2 (default 1); the PNG is W·S × H·S
  --timeout SEC    how long to wait for the documents (default 20)
  --ops FILE       the operations document, read from FILE (needs --paper too)
  --paper FILE     the paper-trading document, read from FILE (needs --ops too)
  --now SECONDS    the wall-clock time of the frame, in whole Unix seconds: the ages, the
                   alerts and the status line's time are judged at it (default: the clock)
  --watch N=FILE   the last ops outcome of server N, one not selected, as its watch would have
  --watch N=error:TEXT
                   stored it: the ops document read from FILE, or a failed fetch with the error
                   TEXT; its button then shows its health badge. Repeat for the other server.
                   Without it a server that is not selected has no badge.
  --hover N        the card of server N's button, as when the pointer rests on it
  --out FILE       where to write the PNG (required)
  --help           this text

Exit status 0 when the PNG was written; 1 when a document could not be fetched (its error
is printed) or the PNG could not be written; 2 for bad options.
)";

struct Options {
  std::int64_t theme = 0;
  std::int64_t background = 0;
  std::int64_t server = 0;
  int width = 1180, height = 760;
  double scale = 1;
  int timeoutSeconds = 20;
  std::string out;
  std::string opsFile, paperFile;
  std::optional<std::int64_t> now;  // Unix seconds
  struct Watched {
    std::int64_t server = 0;
    std::string file;   // the ops document, or
    std::string error;  // the error text of a failed fetch
  };
  std::vector<Watched> watched;
  std::optional<std::int64_t> hover;
};

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end;
}

bool parseSize(std::string_view text, int& width, int& height) {
  const auto x = text.find('x');
  return x != std::string_view::npos && parseNumber(text.substr(0, x), width) &&
         parseNumber(text.substr(x + 1), height) && width > 0 && height > 0 && width <= 8192 &&
         height <= 8192;
}

[[noreturn]] void badOption(const std::string& message) {
  std::fprintf(stderr, "korvane-shot: %s (see --help)\n", message.c_str());
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) badOption("missing value after " + std::string(name));
    const std::string_view value = argv[++i];
    bool ok = true;
    if (name == "--theme") {
      ok = parseNumber(value, options.theme) && options.theme >= 0 && options.theme <= 2;
    } else if (name == "--background") {
      ok = parseNumber(value, options.background) && options.background >= 0 &&
           options.background < korvane::theme::backgroundCount;
    } else if (name == "--server") {
      ok = parseNumber(value, options.server) && options.server >= 0 &&
           options.server < std::ssize(korvane::servers);
    } else if (name == "--size") {
      ok = parseSize(value, options.width, options.height);
    } else if (name == "--scale") {
      ok = parseNumber(value, options.scale) && options.scale >= 0.5 && options.scale <= 4;
    } else if (name == "--timeout") {
      ok = parseNumber(value, options.timeoutSeconds) && options.timeoutSeconds > 0;
    } else if (name == "--out") {
      options.out = value;
    } else if (name == "--ops") {
      options.opsFile = value;
      ok = !value.empty();
    } else if (name == "--paper") {
      options.paperFile = value;
      ok = !value.empty();
    } else if (name == "--now") {
      // Whole seconds the clock's time points can hold (they count nanoseconds: up to 2262).
      constexpr std::int64_t lastSecond =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max()).count();
      std::int64_t seconds = 0;
      ok = parseNumber(value, seconds) && seconds >= -lastSecond && seconds <= lastSecond;
      options.now = seconds;
    } else if (name == "--watch") {
      Options::Watched w;
      const auto eq = value.find('=');
      ok = eq != std::string_view::npos && parseNumber(value.substr(0, eq), w.server) &&
           w.server >= 0 && w.server < std::ssize(korvane::servers) && eq + 1 < value.size();
      if (ok) {
        const std::string_view source = value.substr(eq + 1);
        constexpr std::string_view errorPrefix = "error:";
        if (source.starts_with(errorPrefix)) {
          w.error = source.substr(errorPrefix.size());
          ok = !w.error.empty();
        } else {
          w.file = source;
        }
        options.watched.push_back(std::move(w));
      }
    } else if (name == "--hover") {
      std::int64_t server = 0;
      ok = parseNumber(value, server) && server >= 0 && server < std::ssize(korvane::servers);
      options.hover = server;
    } else {
      badOption("unknown option " + std::string(name));
    }
    if (!ok) badOption("bad value for " + std::string(name) + ": " + std::string(value));
  }
  if (options.out.empty()) badOption("--out is required");
  if (options.opsFile.empty() != options.paperFile.empty()) {
    badOption("--ops and --paper go together");
  }
  for (const Options::Watched& w : options.watched) {
    if (w.server == options.server) {
      badOption("--watch names the selected server, whose badge follows its own documents");
    }
  }
  return options;
}

// The redraw request of a refresh, turned into a wake-up for the thread waiting on the state.
class Latch final : public korvane::Invalidator {
 public:
  void invalidate() override {
    { std::lock_guard lock(mutex_); ++count_; }
    changed_.notify_all();
  }
  // Waits until `done` holds, re-checking it after every redraw request; false at the deadline.
  template <typename Predicate>
  bool waitUntil(std::chrono::steady_clock::time_point deadline, Predicate done) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto seen = count_;
      lock.unlock();
      if (done()) return true;
      lock.lock();
      if (!changed_.wait_until(lock, deadline, [&] { return count_ != seen; })) return false;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned long count_ = 0;
};

// Where server button `index` lies in the laid-out frame, in window coordinates.
std::optional<korvane::gui::Rect> hitAreaOf(const korvane::gui::Ops& ops,
                                            const korvane::gui::PointerTarget* target) {
  std::optional<korvane::gui::Rect> found;
  ops.walk([&](const korvane::gui::Op& op, korvane::gui::Point origin) {
    if (op.kind == korvane::gui::OpKind::HitArea && op.target == target) found = op.rect.translated(origin);
  });
  return found;
}

// Qt's own remarks (a missing XDG_RUNTIME_DIR, font notes) are not this program's output: its
// standard error carries its own errors alone. A fatal message still ends it, with its text.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "korvane-shot: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  // No display is needed; an explicit choice in the environment still wins.
#ifndef _WIN32
  // Windows always has a desktop, and only its own platform knows the system's fonts (the CJK
  // fallback), so the picture is painted as the dashboard paints it; no window is opened.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  qInstallMessageHandler(onQtMessage);
  QGuiApplication app(argc, argv);

  using namespace korvane;
  // One frame, painted as the window paints once everything has settled: the picture decoded
  // and its copy scaled for this size exactly, never the preview or an in-between copy.
  pictures::setPictureWork(pictures::PictureWork::Caller);
  pictures::decodePictures();
  theme::applyTheme(static_cast<theme::ThemeChoice>(options.theme));
  theme::detail::setCurrentBackground(static_cast<theme::BackgroundChoice>(options.background));

  ClientFeeds clientFeeds;
  std::optional<FixedFeeds> fileFeeds;
  if (!options.opsFile.empty()) fileFeeds.emplace(FixedFeeds::fromFiles(options.opsFile, options.paperFile));
  Feeds& feeds = fileFeeds ? static_cast<Feeds&>(*fileFeeds) : clientFeeds;
  WallClock clock = &std::chrono::system_clock::now;
  if (options.now) {
    clock = [at = std::chrono::system_clock::time_point(std::chrono::seconds(*options.now))] {
      return at;
    };
  }
  State state(feeds, {}, clock);
  Latch latch;
  if (options.server == 0) {
    state.startRefresh(&latch);
  } else {
    state.switchServer(options.server, &latch);
  }
  // Finished once this server's refresh stored something: both documents, or an error text
  // (switchServer cleared the old ones, and server 0 starts with none).
  const auto finished = [&] {
    const Snap snap = state.snapshot();
    return snap.srv == options.server && !snap.fetching &&
           ((snap.ops && snap.paper) || !snap.opsErr.empty() || !snap.paperErr.empty());
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  if (!latch.waitUntil(deadline, finished)) {
    std::fprintf(stderr, "korvane-shot: no answer from %s within %d s\n",
                 std::string(servers[static_cast<std::size_t>(options.server)].baseURL).c_str(),
                 options.timeoutSeconds);
    // A fetch may still hang on the network; do not wait for it.
    std::fflush(stderr);
    std::_Exit(1);
  }
  for (const Options::Watched& w : options.watched) {
    api::Fetched<api::OpsData> outcome =
        w.file.empty() ? api::Fetched<api::OpsData>{nullptr, api::Error(w.error)} : readOpsFile(w.file);
    if (!w.file.empty() && outcome.err) {
      std::fprintf(stderr, "korvane-shot: --watch %lld: %s\n", static_cast<long long>(w.server),
                   outcome.err->text.c_str());
      return 1;
    }
    state.storeWatched(w.server, std::move(outcome));
  }
  const Snap snap = state.snapshot();
  if (!snap.ops || !snap.paper) {
    if (!snap.opsErr.empty()) std::fprintf(stderr, "korvane-shot: ops: %s\n", snap.opsErr.c_str());
    if (!snap.paperErr.empty()) {
      std::fprintf(stderr, "korvane-shot: paper: %s\n", snap.paperErr.c_str());
    }
    return 1;
  }

  gui::Shaper shaper;
  ui::UI ui(shaper, nullptr, nullptr, state);
  const auto px = [&](int dp) { return static_cast<int>(dp * options.scale + 0.5); };
  const gui::FrameEvent event{.size = {px(options.width), px(options.height)},
                              .pxPerDp = static_cast<float>(options.scale),
                              .keys = {}};
  gui::Ops ops;
  gui::Context ctx = gui::frameContext(ops, event);
  ui.frame(ctx, clock());
  if (options.hover) {
    // The pointer came onto the button a second ago and rests there: the window's own input
    // path, then the frame that follows.
    gui::Router router;
    router.frame(ops);
    const auto& button = ui.controls.srvBtns[static_cast<std::size_t>(*options.hover)];
    if (const std::optional<gui::Rect> area = hitAreaOf(ops, &button)) {
      const gui::PointF centre{(area->min.x + area->max.x) / 2.0F, (area->min.y + area->max.y) / 2.0F};
      router.dispatch({gui::PointerKind::Move, centre, {}, std::chrono::steady_clock::now() - std::chrono::seconds(1)});
    }
    ctx = gui::frameContext(ops, event);
    ui.frame(ctx, clock());
  }

  QImage image(event.size.width, event.size.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    gui::paint(painter, ops);
  }
  // Opaque, since the dashboard paints its whole area, and at the strongest compression (quality
  // 0): both make the PNG smaller for the same pixels.
  const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
  if (!opaque.save(QString::fromStdString(options.out), "PNG", 0)) {
    std::fprintf(stderr, "korvane-shot: cannot write %s\n", options.out.c_str());
    return 1;
  }
  return 0;
}
