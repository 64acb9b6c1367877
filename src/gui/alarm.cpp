/*
 * Wraps one single-shot QTimer that is restarted with the remaining wait at each setting, which
 * drops the earlier one.
 */
#include "gui/alarm.h"

#include <algorithm>

#include <QTimer>

namespace korvane::gui {

Alarm::Alarm(std::function<void()> ring) : timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [ring = std::move(ring)] { ring(); });
}

Alarm::~Alarm() = default;

void Alarm::at(std::chrono::steady_clock::time_point when) {
  // Rounded up so that 0.2 ms left waits 1 ms instead of ringing early; a past moment gives a
  // negative count, raised to 0 below.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  timer_->start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000)));
}

void Alarm::cancel() { timer_->stop(); }

bool Alarm::armed() const { return timer_->isActive(); }

}  // namespace korvane::gui
