#include "app/state.h"

#include <thread>
#include <utility>

#include "app/servers.h"

namespace korvane {

State::State(Feeds& feedSource) : feeds(feedSource) {}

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
  {
    std::lock_guard lock(mu);
    if (fetching) return false;
    fetching = true;
    index = srv;
    base = servers[static_cast<std::size_t>(index)].baseURL;
  }
  if (window) window->invalidate();

  // Each task writes only its own slot; joining the threads is the wait for both.
  api::Fetched<api::OpsData> opsResult;
  api::Fetched<api::PaperState> paperResult;
  {
    std::jthread opsTask([&] { opsResult = feeds.fetchOps(base); });
    std::jthread paperTask([&] { paperResult = feeds.fetchPaper(base); });
  }

  bool selectionChanged = false;
  {
    std::lock_guard lock(mu);
    fetching = false;
    selectionChanged = srv != index;
    if (!selectionChanged) {
      lastFetch = std::chrono::system_clock::now();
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
  {
    std::lock_guard lock(mu);
    ++backgroundTasks;
  }
  auto finished = [this] {
    // Notified under the lock, so waitIdle cannot return (and the State cannot be destroyed)
    // before this task has let go of it.
    std::lock_guard lock(mu);
    if (--backgroundTasks == 0) idle.notify_all();
  };
  try {
    std::thread([this, window, finished] {
      refresh(window);
      finished();
    }).detach();
  } catch (...) {
    finished();
    throw;
  }
}

void State::waitIdle() {
  std::unique_lock lock(mu);
  idle.wait(lock, [this] { return backgroundTasks == 0; });
}

}  // namespace korvane
