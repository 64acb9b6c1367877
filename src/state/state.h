#pragma once
// The one shared record of what the dashboard knows, and the refresh cycle that fills it.
//
// Threads: the event loop calls snapshot() and switchServer(); the start-up task, the ticker and
// refresh-button tasks call refresh(). Each refresh fetches both documents on two tasks of its own.
// The one mutex `mu` is held only while members are copied or assigned: never during network
// traffic, never while asking the window to redraw, never while starting a task.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "api/client.h"
#include "api/records.h"

namespace korvane {

// The window to redraw. invalidate() is called from any thread and must never block.
struct Invalidator {
  virtual ~Invalidator() = default;
  virtual void invalidate() = 0;
};

// Where the two documents come from. Each call blocks until its document or error is there; the
// two are called at the same time from two different threads. The program's own are ClientFeeds
// (state/client_feeds.h).
struct Feeds {
  virtual ~Feeds() = default;
  virtual api::Fetched<api::OpsData> fetchOps(std::string_view base) = 0;
  virtual api::Fetched<api::PaperState> fetchPaper(std::string_view base) = 0;
};

// A consistent copy of State for one frame. The documents are shared, never copied: a stored
// document is never modified, only replaced, so a Snap stays valid however long it is kept.
struct Snap {
  std::int64_t srv = 0;
  api::OpsDoc ops;
  api::PaperDoc paper;
  std::string opsErr;
  std::string paperErr;
  std::chrono::system_clock::time_point lastFetch{};  // the zero time point: nothing stored yet
  bool fetching = false;
};

// Starts `task` on a new thread, or throws std::system_error when the system cannot start one,
// as std::thread does (the default). A test passes one that fails.
using ThreadStarter = std::function<std::thread(std::function<void()> task)>;

// The wall clock the refresh cycle stamps `lastFetch` with; the system's by default, a fixed time
// where a picture must not depend on when it is made.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

class State {
 public:
  // `feeds` must outlive the State. A thread that cannot be started is a failed fetch: its feeds
  // get an error text, as when the network fails, and `fetching` is cleared.
  explicit State(Feeds& feeds, ThreadStarter startThread = {},
                 WallClock clock = &std::chrono::system_clock::now);
  // Waits for the background tasks (see waitIdle). The program ends with std::exit instead, so a
  // fetch still waiting on the network never holds up closing the window.
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  Snap snapshot() const;

  // Fetches both documents of the selected server and stores them, if that server is still
  // selected when they arrive. Returns at once, changing nothing, while another refresh runs.
  // When the selection changed during the fetch, the results are dropped and the newly selected
  // server is fetched straight away on the same thread, so its cards do not stay empty until the
  // next tick. `window` may be null.
  void refresh(Invalidator* window);

  // Selects another server: clears its documents and errors, then refreshes on a background task
  // without waiting. An index out of range or equal to the selected one does nothing. Asks for no
  // redraw: the frame that handles the click takes its Snap afterwards.
  void switchServer(std::int64_t index, Invalidator* window);

  // refresh(window) on a new background task, for the refresh button and server switches. The
  // window must outlive the task.
  void startRefresh(Invalidator* window);

  // Blocks until every task started by startRefresh has finished.
  void waitIdle();

 private:
  // One pass of the refresh cycle; true when the results were dropped because the selection
  // changed while they were being fetched.
  bool refreshOnce(Invalidator* window);

  mutable std::mutex mu;
  std::int64_t srv = 0;
  api::OpsDoc ops;
  api::PaperDoc paper;
  std::string opsErr;
  std::string paperErr;
  std::chrono::system_clock::time_point lastFetch{};
  bool fetching = false;

  // Records `error` for both feeds after a refresh that could not start, unless another runs.
  void refreshNotStarted(const std::string& error, Invalidator* window);

  Feeds& feeds;
  ThreadStarter startThread;
  WallClock clock;
  int backgroundTasks = 0;  // guarded by mu
  std::condition_variable idle;
};

}  // namespace korvane
