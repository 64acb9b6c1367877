// The event loop's own parts: the fatal log line, the ticker's schedule, and the loop driving a
// real (offscreen) window: first fetch before the first event, frames, maximise and close, and
// the news of a new critical alert.
#include <QCoreApplication>
#include <QWindow>

#include <array>
#include <atomic>
#include <string>
#include <functional>
#include <thread>
#include <vector>
#include <ctime>
#include <latch>
#include <optional>

#include <gtest/gtest.h>

#include "app/loop.h"
#include "gui/support.h"
#include "state/servers.h"
#include "theme/theme.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(FatalLine, DateTimeThenTheError) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + 999ms;
  EXPECT_EQ(app::fatalLine(when, "窗口错误: lost"), "2026/03/05 07:08:09 窗口错误: lost");
}

TEST(Ticker, NextFiringKeepsAtMostOneLateFiring) {
  const Clock::time_point t0{};
  struct Case {
    const char* name;
    Clock::duration previous, now, want;
  };
  const Case cases[] = {
      {"on time: one period after the last", 30s, 31s, 60s},
      {"work ended just before the next is due", 30s, 59s, 60s},
      {"work ended exactly when the next fell due: fire at once", 30s, 60s, 60s},
      {"one firing missed: fire at once", 30s, 75s, 60s},
      {"three missed: only the latest, at once", 30s, 130s, 120s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::nextFiring(t0, 30s, t0 + c.previous, t0 + c.now), t0 + c.want);
  }
  // After the late firing the schedule goes on from it: no second catch-up.
  const auto late = app::nextFiring(t0, 30s, t0 + 30s, t0 + 130s);
  EXPECT_EQ(app::nextFiring(t0, 30s, late, t0 + 131s), t0 + 150s);
}

TEST(Ticker, FiresRepeatedlyAndStopsWhileWaiting) {
  std::latch three(3);
  std::atomic<int> fired{0};
  {
    app::Ticker ticker(5ms, [&] {
      if (fired++ < 3) three.count_down();
    });
    three.wait();
  }  // stops without waiting for another period's worth of firings to finish
  const int after = fired;
  EXPECT_GE(after, 3);
  // A minute-long period: destroying it must not wait for the first firing.
  { app::Ticker idle(60s, [&] { ++fired; }); }
  EXPECT_EQ(fired, after);
}

// Feeds that tell when the first fetch began.
struct SignallingFeeds final : Feeds {
  std::latch started{1};
  std::atomic<bool> signalled{false};
  void began() {
    if (!signalled.exchange(true)) started.count_down();
  }
  api::Fetched<api::OpsData> fetchOps(std::string_view) override {
    began();
    return {std::make_shared<const api::OpsData>(), std::nullopt};
  }
  api::Fetched<api::PaperState> fetchPaper(std::string_view) override {
    began();
    return {nullptr, api::Error("HTTP 502")};
  }
};

// Runs the event loop until `done` holds; false after five seconds instead of hanging.
template <class Done>
bool pumpUntil(Done done) {
  return korvane::gui::testing::pumpUntil(done, std::chrono::milliseconds(5000));
}

// Presses and releases a control of the last drawn frame.
void press(gui::Clickable& button) {
  const gui::Rect area{{0, 0}, {10, 10}};
  button.pointer({gui::PointerKind::Press, {5, 5}, {}, Clock::now()}, area);
  button.pointer({gui::PointerKind::Release, {5, 5}, {}, Clock::now()}, area);
}

TEST(EventLoop, DrivesTheWindowFromFirstFetchToClose) {
  theme::applyTheme(theme::ThemeChoice::Mint);
  SignallingFeeds feeds;
  std::optional<std::optional<std::string>> exited;
  int frames = 0;
  app::EventLoop loop(feeds, [&](const std::optional<std::string>& error) { exited = error; });
  gui::Window window(gui::WindowOptions{.title = "瞭望舱 · BTC 量化站", .width = 1180, .height = 760,
                                        .minWidth = 760, .minHeight = 520, .icon = {}},
                     [&](gui::Window& w, const gui::WindowEvent& event) {
                       if (std::holds_alternative<gui::FrameEvent>(event)) ++frames;
                       loop.handle(w, event);
                     });
  loop.start(window);
  // No event has been handled yet, and the first fetch is under way.
  feeds.started.wait();
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(loop.ui()->style().palette, theme::currentPalette());

  loop.state()->waitIdle();
  ASSERT_TRUE(pumpUntil([&] { return frames > 0; }));
  const Snap snap = loop.state()->snapshot();
  EXPECT_NE(snap.ops, nullptr);
  EXPECT_EQ(snap.paperErr, "HTTP 502");

  // Maximise through the window bar: the window performs it and the configuration event sets the
  // flag; the same button then restores.
  press(loop.ui()->decorations.maximizeButton());
  window.invalidate();
  ASSERT_TRUE(pumpUntil([&] { return loop.ui()->decorations.maximized; }));
  EXPECT_TRUE(window.maximized());
  press(loop.ui()->decorations.maximizeButton());
  window.invalidate();
  ASSERT_TRUE(pumpUntil([&] { return !loop.ui()->decorations.maximized; }));

  press(loop.ui()->decorations.closeButton());
  window.invalidate();
  ASSERT_TRUE(pumpUntil([&] { return exited.has_value(); }));
  EXPECT_EQ(*exited, std::nullopt);
}

// Ops feeds set per server: healthy, the local disk full, or an HTTP 500.
struct PerServerFeeds final : Feeds {
  enum Mode { Healthy, DiskFull, Failing };
  std::array<std::atomic<Mode>, 3> modes{Healthy, Healthy, Healthy};
  void setAll(Mode mode) {
    for (auto& m : modes) m = mode;
  }
  api::Fetched<api::OpsData> fetchOps(std::string_view base) override {
    std::size_t i = 0;
    while (i + 1 < servers.size() && servers[i].baseURL != base) ++i;
    const Mode mode = modes[i];
    if (mode == Failing) return {nullptr, api::Error("HTTP 500")};
    auto ops = std::make_shared<api::OpsData>();
    for (auto* side : {&ops->Local, &ops->Peer}) {
      *side = api::OpsSide{};
      (*side)->Engine = api::Engine{};
      (*side)->DiskPct = 40;
    }
    if (mode == DiskFull) ops->Local->DiskPct = 95;
    return {std::move(ops), std::nullopt};
  }
  api::Fetched<api::PaperState> fetchPaper(std::string_view) override {
    return {std::make_shared<const api::PaperState>(), std::nullopt};
  }
};

// The loop looks at the state on every redraw request, so a hidden window, which draws nothing,
// still tells of an alert that turned critical: once, and not after a server switch.
TEST(EventLoop, TellsOfNewCriticalAlertsWhileTheWindowDrawsNothing) {
  PerServerFeeds feeds;
  std::vector<CriticalNotice> news;
  int wakes = 0;
  app::EventLoop loop(feeds, [](const std::optional<std::string>&) {});
  loop.onCriticalNews([&](const CriticalNotice& notice) { news.push_back(notice); });
  gui::Window window(gui::WindowOptions{.title = "瞭望舱 · BTC 量化站", .width = 1180, .height = 760,
                                        .minWidth = 760, .minHeight = 520, .icon = {}},
                     [&](gui::Window& w, const gui::WindowEvent& event) {
                       if (std::holds_alternative<gui::WakeEvent>(event)) ++wakes;
                       loop.handle(w, event);
                     });
  loop.start(window);
  loop.state()->waitIdle();
  window.qwindow()->hide();
  ASSERT_TRUE(pumpUntil([&] { return !window.qwindow()->isExposed(); }));

  // A refresh as the ticker makes it, then until the loop has looked at what it stored: the last
  // redraw request is made after the store.
  app::WindowRedraw redraw(window.invalidator());
  auto refreshed = [&](std::function<void()> refresh) {
    std::thread(std::move(refresh)).join();
    const int before = wakes;
    ASSERT_TRUE(pumpUntil([&] { return wakes > before; }));
  };
  auto refresh = [&] { refreshed([&] { loop.state()->refresh(&redraw); }); };

  refresh();  // healthy, as at start-up
  EXPECT_TRUE(news.empty());
  feeds.setAll(PerServerFeeds::DiskFull);
  refresh();
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].summary, "瞭望舱 · 严重告警");
  EXPECT_EQ(news[0].body, "本机 · 磁盘空间紧张\n已使用 95.0%");
  refresh();
  EXPECT_EQ(news.size(), 1u) << "staying critical";
  feeds.setAll(PerServerFeeds::Failing);
  refresh();
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[1].body, "数据源 · 运维接口不可达\nHTTP 500");

  // A switch resets nothing: server 1 has been watched since start-up, healthy, so its first
  // outcome as the selected server, failing, is news; the selected server's carries no label.
  refreshed([&] {
    loop.state()->switchServer(1, &redraw);
    loop.state()->waitIdle();
  });
  ASSERT_EQ(news.size(), 3u);
  EXPECT_EQ(news[2].body, "数据源 · 运维接口不可达\nHTTP 500");
  EXPECT_EQ(news[2].server, 1);
  refresh();
  EXPECT_EQ(news.size(), 3u) << news.back().body;
}

// One detector per server, fed by the watch and the selected server's refreshes alike: each
// server's first outcome after start-up is its baseline, a transition is told once, by whichever
// fetch saw it first, and news of several servers in one tick makes one notification.
TEST(EventLoop, TellsOfNewCriticalAlertsOnEveryServer) {
  PerServerFeeds feeds;
  std::vector<CriticalNotice> news;
  int wakes = 0;
  app::EventLoop loop(feeds, [](const std::optional<std::string>&) {});
  loop.onCriticalNews([&](const CriticalNotice& notice) { news.push_back(notice); });
  gui::Window window(gui::WindowOptions{.title = "瞭望舱 · BTC 量化站", .width = 1180, .height = 760,
                                        .minWidth = 760, .minHeight = 520, .icon = {}},
                     [&](gui::Window& w, const gui::WindowEvent& event) {
                       if (std::holds_alternative<gui::WakeEvent>(event)) ++wakes;
                       loop.handle(w, event);
                     });
  app::WindowRedraw redraw(window.invalidator());
  loop.start(window);
  State& state = *loop.state();
  // Runs `work`, waits for every task it started, then until the loop has looked at the state:
  // the redraw requests made meanwhile wait for this thread's event loop, after the last store.
  auto settled = [&](const std::function<void()>& work) {
    const int before = wakes;
    std::thread(work).join();
    state.waitIdle();
    ASSERT_TRUE(pumpUntil([&] { return wakes > before; }));
  };
  // What the ticker does: the watch, then the selected server's refresh.
  auto tick = [&] {
    settled([&] {
      state.watch(&redraw);
      state.refresh(&redraw);
    });
  };
  using Mode = PerServerFeeds::Mode;
  settled([] {});  // start-up: every server's baseline, all healthy
  tick();
  EXPECT_TRUE(news.empty());

  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> bodies;  // of the notifications it makes
    std::int64_t server = 0;          // the one the last of them names
  };
  const Step steps[] = {
      {"a watched server turns critical", [&] { feeds.modes[2] = Mode::DiskFull; tick(); },
       {"nv · 本机 · 磁盘空间紧张\n已使用 95.0%"}, 2},
      {"it stays critical", [&] { tick(); }, {}},
      {"it recovers", [&] { feeds.modes[2] = Mode::Healthy; tick(); }, {}},
      {"and relapses", [&] { feeds.modes[2] = Mode::DiskFull; tick(); },
       {"nv · 本机 · 磁盘空间紧张\n已使用 95.0%"}, 2},
      {"switching to it and back",
       [&] {
         settled([&] { state.switchServer(2, &redraw); });
         settled([&] { state.switchServer(0, &redraw); });
         tick();
       },
       {}},
      {"recovers again", [&] { feeds.modes[2] = Mode::Healthy; tick(); }, {}},
      {"two servers turn critical in one tick",
       [&] {
         feeds.modes[1] = Mode::Failing;
         feeds.modes[2] = Mode::DiskFull;
         tick();
       },
       {"nv2 · 数据源 · 运维接口不可达 等 2 项\nHTTP 500"}, 1},
      {"the selected server turns critical", [&] { feeds.modes[0] = Mode::DiskFull; tick(); },
       {"本机 · 磁盘空间紧张\n已使用 95.0%"}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    news.clear();
    step.act();
    std::vector<std::string> bodies;
    for (const CriticalNotice& notice : news) bodies.push_back(notice.body);
    EXPECT_EQ(bodies, step.bodies);
    if (!news.empty()) {
      EXPECT_EQ(news.back().server, step.server);
    }
  }
}

}  // namespace
}  // namespace korvane
