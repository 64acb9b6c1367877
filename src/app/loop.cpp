#include "app/loop.h"

#include <array>
#include <span>
#include <tuple>
#include <variant>

#include "common/format.h"
#include "common/localtime.h"
#include "pictures/pictures.h"
#include "state/servers.h"

namespace korvane::app {

std::string fatalLine(std::chrono::system_clock::time_point when, std::string_view error) {
  // A time the platform cannot convert prints as the zero calendar time rather than nothing.
  const std::tm local = localTime(when).value_or(std::tm{});
  return cformat("%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec) +
         std::string(error);
}

std::chrono::steady_clock::time_point nextFiring(std::chrono::steady_clock::time_point start,
                                                 std::chrono::steady_clock::duration period,
                                                 std::chrono::steady_clock::time_point previous,
                                                 std::chrono::steady_clock::time_point now) {
  const auto next = previous + period;
  if (next > now) return next;
  // Late: the latest firing that fell due stands for all of them.
  return start + ((now - start) / period) * period;
}

Ticker::Ticker(std::chrono::steady_clock::duration period, std::function<void()> fire)
    : thread_([this, period, fire = std::move(fire)](std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        auto due = start + period;
        for (;;) {
          {
            std::unique_lock lock(mutex_);
            // Wakes early only to stop; the predicate keeps it from firing on a spurious wake.
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < due) {
              wake_.wait_until(lock, stop, due, [] { return false; });
            }
          }
          if (stop.stop_requested()) return;
          fire();
          due = nextFiring(start, period, due, std::chrono::steady_clock::now());
        }
      }) {}

Ticker::~Ticker() {
  thread_.request_stop();
  thread_.join();
}

EventLoop::EventLoop(Feeds& feeds, Exit exit) : feeds_(feeds), exit_(std::move(exit)) {}

EventLoop::~EventLoop() {
  // The ticker may be inside a refresh that uses the state: stop it before the state goes.
  ticker_.reset();
  // The picture worker outlives the loop and asks for redraws through redraw_.
  pictures::detachNotifications();
}

void EventLoop::start(gui::Window& window) {
  redraw_ = std::make_unique<WindowRedraw>(window.invalidator());
  state_ = std::make_unique<State>(feeds_);
  ui_ = std::make_unique<ui::UI>(shaper_, &window, redraw_.get(), *state_);
  if (!news_) {
    notifier_ = std::make_unique<gui::Notifier>(window.qwindow());
    news_ = [this](const CriticalNotice& notice) {
      // A click selects the server the notification names, as its button would.
      notifier_->notify(notice.summary, notice.body, [this, server = notice.server] {
        state_->switchServer(server, redraw_.get());
        redraw_->invalidate();
      });
    };
  }
  // The first fetch begins before the first event is handled; the watch of the other servers
  // runs beside it, on tasks of its own.
  state_->startRefresh(redraw_.get());
  state_->watch(redraw_.get());
  ticker_ = std::make_unique<Ticker>(refreshPeriod, [this] {
    state_->watch(redraw_.get());
    state_->refresh(redraw_.get());
  });
}

void EventLoop::handle(gui::Window& window, const gui::WindowEvent& event) {
  if (const auto* destroy = std::get_if<gui::DestroyEvent>(&event)) {
    closed_ = true;
    // Takes its notification-area icon away; the exit runs no destructors.
    notifier_.reset();
    exit_(destroy->error);
    return;
  }
  // Qt may report the window's first state before start() has built the UI.
  if (ui_ == nullptr || closed_) return;
  if (const auto* frame = std::get_if<gui::FrameEvent>(&event)) {
    // Taken before the frame's own snapshot: a document, once received, stays, so when this one
    // holds data the frame does too (it may be reported a frame late, never early).
    const bool withData = shown_ && [this] {
      const Snap before = state_->snapshot();
      return before.ops != nullptr || before.paper != nullptr;
    }();
    const auto begun = std::chrono::steady_clock::now();
    gui::Context ctx = gui::frameContext(ops_, *frame);
    ui_->frame(ctx, std::chrono::system_clock::now());
    // The close button closes the window within the frame; there is nothing left to draw on.
    if (closed_) return;
    const auto laidOut = std::chrono::steady_clock::now();
    window.submit(ops_);
    if (shown_) shown_({withData, laidOut - begun, std::chrono::steady_clock::now() - laidOut});
  } else if (const auto* config = std::get_if<gui::ConfigEvent>(&event)) {
    ui_->decorations.maximized = config->maximized;
  } else if (std::holds_alternative<gui::WakeEvent>(event)) {
    watchAlerts();
  }
}

void EventLoop::watchAlerts() {
  const std::int64_t selected = state_->snapshot().srv;
  const WatchedOutcomes outcomes = state_->watched();
  const auto now = std::chrono::system_clock::now();
  std::array<ServerNews, std::tuple_size_v<WatchedOutcomes>> news;
  bool any = false;
  for (std::size_t i = 0; i < news.size(); ++i) {
    const OpsOutcome& outcome = outcomes[i];
    news[i].server = static_cast<std::int64_t>(i);
    if (news[i].server != selected) news[i].label = servers[i].label;
    // The alerts card's own derivation, made only when a watch evaluates: once per stored outcome.
    news[i].fresh = watches_[i].observe(outcome.version, [&] {
      return ui::deriveAlerts(outcome.ops.get(), outcome.opsErr, now).alerts;
    });
    any = any || !news[i].fresh.empty();
  }
  if (any && news_) news_(criticalNotice(std::span<const ServerNews>(news)));
}

}  // namespace korvane::app
