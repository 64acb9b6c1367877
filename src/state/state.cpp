#include "state/state.h"

#include <list>
#include <system_error>
#include <thread>
#include <utility>

#include "state/servers.h"

namespace korvane {
namespace {

std::string notStarted(const std::system_error& e) {
  return "cannot start a thread: " + e.code().message();
}

// Runs `fetch` on a thread of its own. When none can be started, the fetch has failed: `slot`
// gets the error, and the returned thread is empty.
template <class T>
std::thread startFetch(const ThreadStarter& start, api::Fetched<T>& slot, std::function<void()> fetch) {
  try {
    return start(std::move(fetch));
  } catch (const std::system_error& e) {
    slot = {nullptr, api::Error(notStarted(e))};
    return {};
  }
}

}  // namespace

State::State(Feeds& feedSource, ThreadStarter starter, WallClock wallClock)
    : feeds(feedSource), startThread(std::move(starter)), clock(std::move(wallClock)) {
  if (!startThread) {
    startThread = [](std::function<void()> task) { return std::thread(std::move(task)); };
  }
}

State::~State() { waitIdle(); }

Snap State::snapshot() const {
  std::lock_guard lock(mu);
  return Snap{srv, ops, paper, opsErr, paperErr, lastFetch, fetching};
}

void State::refresh(Invalidator* window) {
  // Loops only while the user keeps switching servers during fetches, so it ends with them.
  while (refreshOnce(window)) {
  }
}

bool State::refreshOnce(Invalidator* window) {
  std::int64_t index = 0;
  std::string_view base;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mu);
    if (fetching) return false;
    fetching = true;
    ticket = ++nextTicket;
    index = srv;
    base = servers[static_cast<std::size_t>(index)].baseURL;
  }
  if (window) window->invalidate();

  // Each task writes only its own slot; joining the threads is the wait for both.
  api::Fetched<api::OpsData> opsResult;
  api::Fetched<api::PaperState> paperResult;
  {
    std::thread opsTask = startFetch(startThread, opsResult, [&] { opsResult = feeds.fetchOps(base); });
    std::thread paperTask =
        startFetch(startThread, paperResult, [&] { paperResult = feeds.fetchPaper(base); });
    if (opsTask.joinable()) opsTask.join();
    if (paperTask.joinable()) paperTask.join();
  }

  bool selectionChanged = false;
  {
    std::lock_guard lock(mu);
    fetching = false;
    const auto now = clock();
    // The server's own last outcome is kept whether or not it is still selected.
    storeOps(static_cast<std::size_t>(index), ticket, opsResult.doc, opsResult.err, now);
    selectionChanged = srv != index;
    if (!selectionChanged) {
      lastFetch = now;
      if (opsResult.err) {
        opsErr = std::move(opsResult.err->text);
      } else {
        opsErr.clear();
        ops = std::move(opsResult.doc);
      }
      if (paperResult.err) {
        paperErr = std::move(paperResult.err->text);
      } else {
        paperErr.clear();
        paper = std::move(paperResult.doc);
      }
    }
  }
  if (window) window->invalidate();
  return selectionChanged;
}

void State::switchServer(std::int64_t index, Invalidator* window) {
  {
    std::lock_guard lock(mu);
    if (index < 0 || index >= std::ssize(servers) || index == srv) return;
    srv = index;
    ops.reset();
    paper.reset();
    opsErr.clear();
    paperErr.clear();
  }
  startRefresh(window);
}

void State::startRefresh(Invalidator* window) {
  try {
    startTask([this, window] { refresh(window); });
  } catch (const std::system_error& e) {
    refreshNotStarted(notStarted(e), window);
  }
}

void State::startTask(std::function<void()> work) {
  std::vector<std::thread> finished;
  std::list<Task>::iterator task;
  {
    std::lock_guard lock(mu);
    finished = takeFinished();
    task = tasks.emplace(tasks.end());
    ++backgroundTasks;
  }
  for (std::thread& thread : finished) thread.join();
  std::thread thread;
  try {
    thread = startThread([this, task, work = std::move(work)] {
      work();
      // Notified under the lock, so waitIdle cannot take this thread to join it before it has
      // let go of the task.
      std::lock_guard lock(mu);
      task->done = true;
      if (--backgroundTasks == 0) idle.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(mu);
    tasks.erase(task);
    if (--backgroundTasks == 0) idle.notify_all();
    throw;
  }
  std::lock_guard lock(mu);
  task->thread = std::move(thread);
}

std::vector<std::thread> State::takeFinished() {
  std::vector<std::thread> finished;
  // A task that finished before its thread was stored here is taken by a later call.
  for (auto it = tasks.begin(); it != tasks.end();) {
    if (it->done && it->thread.joinable()) {
      finished.push_back(std::move(it->thread));
      it = tasks.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

void State::refreshNotStarted(const std::string& error, Invalidator* window) {
  {
    std::lock_guard lock(mu);
    // A refresh that is running would have made this one return at once.
    if (fetching) return;
    lastFetch = clock();
    opsErr = error;
    paperErr = error;
  }
  if (window) window->invalidate();
}

void State::storeOps(std::size_t index, std::uint64_t ticket, api::OpsDoc doc,
                     const std::optional<api::Error>& err,
                     std::chrono::system_clock::time_point now) {
  if (ticket <= storedTickets[index]) return;
  storedTickets[index] = ticket;
  OpsOutcome& outcome = outcomes[index];
  if (err) {
    outcome.opsErr = err->text;
  } else {
    outcome.opsErr.clear();
    outcome.ops = std::move(doc);
  }
  outcome.stored = now;
  ++outcome.version;
}

void State::watch(Invalidator* window) {
  for (std::size_t i = 0; i < servers.size(); ++i) {
    std::uint64_t ticket = 0;
    {
      std::lock_guard lock(mu);
      if (static_cast<std::int64_t>(i) == srv || watchInFlight[i]) continue;
      watchInFlight[i] = true;
      ticket = ++nextTicket;
    }
    const auto store = [this, i, ticket, window](api::Fetched<api::OpsData> result) {
      {
        std::lock_guard lock(mu);
        storeOps(i, ticket, std::move(result.doc), result.err, clock());
        watchInFlight[i] = false;
      }
      if (window) window->invalidate();
    };
    try {
      startTask([this, i, store] { store(feeds.fetchOps(servers[i].baseURL)); });
    } catch (const std::system_error& e) {
      store({nullptr, api::Error(notStarted(e))});
    }
  }
}

WatchedOutcomes State::watched() const {
  std::lock_guard lock(mu);
  return outcomes;
}

void State::storeWatched(std::int64_t index, api::Fetched<api::OpsData> outcome) {
  if (index < 0 || index >= std::ssize(servers)) return;
  std::lock_guard lock(mu);
  storeOps(static_cast<std::size_t>(index), ++nextTicket, std::move(outcome.doc), outcome.err,
           clock());
}

void State::waitIdle() {
  std::vector<std::thread> finished;
  {
    std::unique_lock lock(mu);
    idle.wait(lock, [this] { return backgroundTasks == 0; });
    finished = takeFinished();
  }
  for (std::thread& thread : finished) thread.join();
}

}  // namespace korvane
