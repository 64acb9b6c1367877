#pragma once
// A window whose redraw requests a test can wait on: waitUntil looks at its condition again after
// every request, up to 20 s.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "state/state.h"

namespace korvane::testing {

class LatchWindow final : public Invalidator {
 public:
  void invalidate() override {
    { std::lock_guard lock(m_); ++count_; }
    changed_.notify_all();
  }
  // Waits until `done` holds, looking again after every redraw request.
  template <class Done>
  bool waitUntil(Done done) {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(); });
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace korvane::testing
