#pragma once
// The program's event loop: what runs on the window from its first event to its last.
//
// Qt runs the GUI on the process's main thread, so the main thread runs Qt's event loop and
// EventLoop::handle is the window's handler, called there one event at a time. The refreshes and
// the ticker run on threads of their own and reach the window only through its invalidate().
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "alerts/critical_watch.h"
#include "state/state.h"
#include "gui/notifier.h"
#include "gui/ops.h"
#include "gui/text.h"
#include "gui/window.h"
#include "ui/ui.h"
#include "ui/view.h"

namespace korvane::app {

// "YYYY/MM/DD HH:MM:SS <error>" in local time, the one line the program logs before it exits
// with status 1; no trailing newline.
std::string fatalLine(std::chrono::system_clock::time_point when, std::string_view error);

// When a periodic timer fires next. Firings fall due at start + k × period. `previous` is the
// firing just handled and `now` when its work finished: if firings fell due meanwhile, only the
// latest of them is kept, and it fires at once — they are never queued beyond one.
std::chrono::steady_clock::time_point nextFiring(std::chrono::steady_clock::time_point start,
                                                 std::chrono::steady_clock::duration period,
                                                 std::chrono::steady_clock::time_point previous,
                                                 std::chrono::steady_clock::time_point now);

// Calls `fire` on a thread of its own every `period`, the first time one period after
// construction; `fire` runs to its end before the next firing is considered (see nextFiring).
// The destructor stops the timer and waits for a firing in progress.
class Ticker {
 public:
  Ticker(std::chrono::steady_clock::duration period, std::function<void()> fire);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

// The window's redraw request as State wants it: thread-safe, never blocks, harmless once the
// window is gone.
class WindowRedraw final : public Invalidator {
 public:
  explicit WindowRedraw(std::function<void()> post) : post_(std::move(post)) {}
  void invalidate() override { post_(); }

 private:
  std::function<void()> post_;
};

inline constexpr std::chrono::seconds refreshPeriod{30};

class EventLoop {
 public:
  // Called with the destroy event's error (none on an ordinary close); expected not to return.
  using Exit = std::function<void(const std::optional<std::string>& error)>;

  // `feeds` must outlive the loop.
  EventLoop(Feeds& feeds, Exit exit);
  ~EventLoop();

  // Everything `loop` sets up before it waits for the first event: the UI over a new State, the
  // first refresh on a task of its own, the ticker.
  void start(gui::Window& window);
  // The window's handler.
  void handle(gui::Window& window, const gui::WindowEvent& event);

  // What is reported of each frame handed to the window.
  struct ShownFrame {
    bool withData = false;  // the frame's data held a received document
    std::chrono::steady_clock::duration layout{};  // the UI's frame: layout and text shaping
    std::chrono::steady_clock::duration paint{};   // painting it and handing it to the window
  };
  // Called after every frame handed to the window. For measuring start-up; unset, nothing is
  // looked at.
  using FrameShown = std::function<void(const ShownFrame&)>;
  void onFrameShown(FrameShown shown) { shown_ = std::move(shown); }

  ui::UI* ui() { return ui_.get(); }
  State* state() { return state_.get(); }

  // Where news of a critical alert that just turned up goes: the window's attention request and
  // a system notification unless set otherwise (tests collect them).
  using CriticalNews = std::function<void(const CriticalNotice&)>;
  void onCriticalNews(CriticalNews news) { news_ = std::move(news); }

 private:
  // Evaluates the alert rules (ui::deriveAlerts, as the alerts card does) once for each ops
  // outcome the state stores for any server, by a refresh or by the watch, and tells the operator
  // in one notification about alerts that newly turned critical on any of them. Looks at the
  // state on every redraw request, so a minimised window, which draws no frames, still notices.
  void watchAlerts();

  Feeds& feeds_;
  Exit exit_;
  // Shapes every text the window shows: the built-in faces, with the system's fonts as the fallback
  // for the Chinese text.
  gui::Shaper shaper_;
  std::unique_ptr<WindowRedraw> redraw_;
  std::unique_ptr<State> state_;
  std::unique_ptr<ui::UI> ui_;
  gui::Ops ops_;  // one list, reset and refilled every frame
  std::unique_ptr<Ticker> ticker_;
  FrameShown shown_;
  std::array<CriticalWatch, 3> watches_;  // one per server
  std::unique_ptr<gui::Notifier> notifier_;
  CriticalNews news_;
  bool closed_ = false;
};

}  // namespace korvane::app
