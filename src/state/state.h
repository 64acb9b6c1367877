#pragma once
// The one shared record of what the dashboard knows, and the refresh cycle that fills it.
//
// Threads: the event loop calls snapshot() and switchServer(); the start-up task, the ticker and
// refresh-button tasks call refresh(). Each refresh fetches both documents on two tasks of its own.
//
// Beside the selected server, the state watches the other two: watch() fetches their ops
// documents on tasks of its own, at most one per server at a time, and keeps each server's last
// ops outcome apart from what the cards read (watched()). The selected server's refreshes store
// their ops outcome there too, so a server keeps its last outcome when it is left.
// The one mutex `mu` is held only while members are copied or assigned: never during network
// traffic, never while asking the window to redraw, never while starting a task.
#include <chrono>
#include <condition_variable>
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// The last ops outcome stored for one server, by a refresh of the selected server or by the watch.
// As for the selected server, a failed fetch keeps the last document and sets the error text.
struct OpsOutcome {
  api::OpsDoc ops;
  std::string opsErr;
  std::chrono::system_clock::time_point stored{};  // when it was stored
  std::uint64_t version = 0;  // how many outcomes were stored for the server; 0: none yet
};
// One per row of `servers`, in its order.
using WatchedOutcomes = std::array<OpsOutcome, 3>;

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

  // Blocks until every task started by startRefresh or watch has finished.
  void waitIdle();

  // Fetches the ops document of every server that is not selected, each on a task of its own,
  // and returns at once; a server whose previous watch fetch is still under way is skipped, so a
  // server that hangs holds at most one fetch. Each outcome is stored as it arrives, unless a
  // fetch started later has stored one for that server already, and the window is asked to
  // redraw. `window` may be null and must outlive the tasks.
  void watch(Invalidator* window);

  // Each server's last ops outcome.
  WatchedOutcomes watched() const;

  // Stores `outcome` as server `index`'s newest ops outcome, as a watch fetch that just finished
  // would; for outcomes that come from elsewhere than the feeds (pictures made from files).
  void storeWatched(std::int64_t index, api::Fetched<api::OpsData> outcome);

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

  // The ops outcome of a fetch that began as fetch number `ticket`, stored at `now`; dropped
  // when a fetch begun later has stored one for the server already. Called with mu held.
  void storeOps(std::size_t index, std::uint64_t ticket, api::OpsDoc doc,
                const std::optional<api::Error>& err, std::chrono::system_clock::time_point now);

  // Runs `work` on a background task: a thread of its own, counted by waitIdle until `work` has
  // returned, and joined afterwards by the next start or by waitIdle. No thread is ever detached:
  // the threads library of the Windows build now and then loses a thread that is detached before
  // it has begun (it never runs, or runs without its task). Throws std::system_error, leaving
  // nothing counted, when no thread can be started.
  void startTask(std::function<void()> work);
  // Takes the threads of the tasks that have finished out of `tasks`; called with mu held, the
  // caller joins them without it.
  std::vector<std::thread> takeFinished();

  struct Task {
    std::thread thread;
    bool done = false;  // the task's work has returned
  };

  WatchedOutcomes outcomes;                 // guarded by mu
  std::array<std::uint64_t, 3> storedTickets{};  // the ticket of each server's stored outcome
  std::array<bool, 3> watchInFlight{};      // guarded by mu
  std::uint64_t nextTicket = 0;             // guarded by mu; numbers the ops fetches as they begin

  Feeds& feeds;
  ThreadStarter startThread;
  WallClock clock;
  int backgroundTasks = 0;  // guarded by mu
  std::list<Task> tasks;    // guarded by mu; those started and not yet joined
  std::condition_variable idle;
};

}  // namespace korvane
