#pragma once
// A one-shot timer on the window's thread, for work that must happen at a moment rather than in
// answer to input: the hover card that shows once the pointer has rested. Setting it again moves
// the moment; only the latest setting fires, once. Needs a running Qt event loop to fire at all
// (without one, as when a picture is painted without a window, it simply never fires).
#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace korvane::gui {

class Alarm {
 public:
  explicit Alarm(std::function<void()> ring);
  ~Alarm();
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // Rings at `when` (at once if that has passed), instead of any moment set before.
  void at(std::chrono::steady_clock::time_point when);
  void cancel();
  bool armed() const;

 private:
  std::unique_ptr<QTimer> timer_;
};

}  // namespace korvane::gui
