// The refresh cycle driven through fake feeds that answer only when a test says so: every overlap
// of refreshes and server switches below happens in a fixed order, with no sleeps.
#include "state/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "state/servers.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Long enough never to fire on a working build; it only turns a hang into a failure.
constexpr auto kGiveUp = 20s;

// One feed: calls queue up until the test answers them; answers given in advance are used at once.
template <class T>
class Channel {
 public:
  void answer(api::Fetched<T> result) {
    std::lock_guard lock(m);
    answers.push_back(std::move(result));
    changed.notify_all();
  }
  void answerDoc(std::shared_ptr<const T> doc) { answer({std::move(doc), std::nullopt}); }
  void answerError(std::string text) { answer({nullptr, api::Error(std::move(text))}); }

  // Blocks until a fetch has arrived that no earlier call took, and returns its base URL.
  std::string nextCall() {
    std::unique_lock lock(m);
    if (!changed.wait_for(lock, kGiveUp, [this] { return !arrived.empty(); })) {
      ADD_FAILURE() << "no fetch arrived";
      return {};
    }
    std::string base = std::move(arrived.front());
    arrived.pop_front();
    return base;
  }

  int calls() const {
    std::lock_guard lock(m);
    return callCount;
  }
  std::size_t unusedAnswers() const {
    std::lock_guard lock(m);
    return answers.size();
  }

  api::Fetched<T> serve(std::string_view base) {
    std::unique_lock lock(m);
    arrived.emplace_back(base);
    ++callCount;
    changed.notify_all();
    if (!changed.wait_for(lock, kGiveUp, [this] { return !answers.empty(); })) {
      ADD_FAILURE() << "fetch of " << base << " never answered";
      return {nullptr, api::Error("no answer")};
    }
    api::Fetched<T> result = std::move(answers.front());
    answers.pop_front();
    return result;
  }

 private:
  mutable std::mutex m;
  std::condition_variable changed;
  std::deque<std::string> arrived;
  std::deque<api::Fetched<T>> answers;
  int callCount = 0;
};

struct FakeFeeds final : Feeds {
  Channel<api::OpsData> opsFeed;
  Channel<api::PaperState> paperFeed;
  api::Fetched<api::OpsData> fetchOps(std::string_view base) override { return opsFeed.serve(base); }
  api::Fetched<api::PaperState> fetchPaper(std::string_view base) override {
    return paperFeed.serve(base);
  }
};

struct CountingWindow final : Invalidator {
  std::atomic<int> redraws{0};
  void invalidate() override { ++redraws; }
};

api::OpsDoc opsDoc(double t) {
  auto doc = std::make_shared<api::OpsData>();
  doc->T = t;
  return doc;
}

api::PaperDoc paperDoc(double equity) {
  auto doc = std::make_shared<api::PaperState>();
  doc->Account.Equity = equity;
  return doc;
}

std::string url(std::size_t index) { return std::string(servers[index].baseURL); }

class StateTest : public ::testing::Test {
 protected:
  // Runs one refresh to completion on this thread with answers given in advance, and takes its
  // calls off the channels so that later nextCall()s see only later fetches.
  void refreshWith(api::Fetched<api::OpsData> opsResult, api::Fetched<api::PaperState> paperResult) {
    feeds.opsFeed.answer(std::move(opsResult));
    feeds.paperFeed.answer(std::move(paperResult));
    state.refresh(&window);
    const std::string selected = url(static_cast<std::size_t>(state.snapshot().srv));
    EXPECT_EQ(feeds.opsFeed.nextCall(), selected);
    EXPECT_EQ(feeds.paperFeed.nextCall(), selected);
  }

  FakeFeeds feeds;
  CountingWindow window;
  State state{feeds};
};

TEST_F(StateTest, StartsEmptyOnTheFirstServer) {
  const Snap snap = state.snapshot();
  EXPECT_EQ(snap.srv, 0);
  EXPECT_EQ(snap.ops, nullptr);
  EXPECT_EQ(snap.paper, nullptr);
  EXPECT_EQ(snap.opsErr, "");
  EXPECT_EQ(snap.paperErr, "");
  EXPECT_EQ(snap.lastFetch, std::chrono::system_clock::time_point{});
  EXPECT_FALSE(snap.fetching);
}

// A running refresh shows as `fetching`; a second refresh meanwhile returns at once, fetches
// nothing, changes nothing and asks for no redraw.
TEST_F(StateTest, RefreshWhileAnotherRunsReturnsAtOnce) {
  std::jthread first([&] { state.refresh(&window); });
  EXPECT_EQ(feeds.opsFeed.nextCall(), url(0));
  EXPECT_EQ(feeds.paperFeed.nextCall(), url(0));

  const Snap during = state.snapshot();
  EXPECT_TRUE(during.fetching);
  EXPECT_EQ(during.lastFetch, std::chrono::system_clock::time_point{});
  EXPECT_EQ(window.redraws, 1) << "the start of a refresh asks for a redraw before fetching";

  state.refresh(&window);
  EXPECT_EQ(window.redraws, 1);
  EXPECT_EQ(feeds.opsFeed.calls(), 1);
  EXPECT_EQ(feeds.paperFeed.calls(), 1);
  EXPECT_TRUE(state.snapshot().fetching);

  const auto before = std::chrono::system_clock::now();
  const auto ops = opsDoc(1);
  const auto paper = paperDoc(2);
  feeds.opsFeed.answerDoc(ops);
  feeds.paperFeed.answerDoc(paper);
  first.join();

  const Snap after = state.snapshot();
  EXPECT_FALSE(after.fetching);
  EXPECT_GE(after.lastFetch, before);
  EXPECT_EQ(after.ops, ops);
  EXPECT_EQ(after.paper, paper);
  EXPECT_EQ(window.redraws, 2);
}

TEST_F(StateTest, RefreshWithoutWindowStillStores) {
  const auto ops = opsDoc(5);
  const auto paper = paperDoc(6);
  feeds.opsFeed.answerDoc(ops);
  feeds.paperFeed.answerDoc(paper);
  state.refresh(nullptr);
  const Snap snap = state.snapshot();
  EXPECT_EQ(snap.ops, ops);
  EXPECT_EQ(snap.paper, paper);
  EXPECT_NE(snap.lastFetch, std::chrono::system_clock::time_point{});
}

// Each feed keeps its last good document beside a new error and clears the error on the next
// success, independently of the other feed; lastFetch moves whenever the results are stored.
TEST_F(StateTest, FeedsFailAndRecoverIndependently) {
  struct Case {
    const char* name;
    bool opsOk;
    bool paperOk;
  };
  const Case cases[] = {
      {"both fail", false, false},
      {"ops ok, paper fails", true, false},
      {"ops fails, paper ok", false, true},
      {"both ok", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFeeds caseFeeds;
    State caseState(caseFeeds);
    const auto oldOps = opsDoc(1);
    const auto oldPaper = paperDoc(1);
    caseFeeds.opsFeed.answerDoc(oldOps);
    caseFeeds.paperFeed.answerDoc(oldPaper);
    caseState.refresh(nullptr);

    const auto newOps = opsDoc(2);
    const auto newPaper = paperDoc(2);
    if (c.opsOk) caseFeeds.opsFeed.answerDoc(newOps);
    else caseFeeds.opsFeed.answerError("HTTP 502");
    if (c.paperOk) caseFeeds.paperFeed.answerDoc(newPaper);
    else caseFeeds.paperFeed.answerError("JSON 解析失败: unexpected end");
    const auto before = std::chrono::system_clock::now();
    caseState.refresh(nullptr);

    const Snap failed = caseState.snapshot();
    EXPECT_GE(failed.lastFetch, before);
    EXPECT_EQ(failed.ops, c.opsOk ? newOps : oldOps);
    EXPECT_EQ(failed.opsErr, c.opsOk ? "" : "HTTP 502");
    EXPECT_EQ(failed.paper, c.paperOk ? newPaper : oldPaper);
    EXPECT_EQ(failed.paperErr, c.paperOk ? "" : "JSON 解析失败: unexpected end");

    const auto newestOps = opsDoc(3);
    const auto newestPaper = paperDoc(3);
    caseFeeds.opsFeed.answerDoc(newestOps);
    caseFeeds.paperFeed.answerDoc(newestPaper);
    caseState.refresh(nullptr);
    const Snap recovered = caseState.snapshot();
    EXPECT_EQ(recovered.ops, newestOps);
    EXPECT_EQ(recovered.opsErr, "");
    EXPECT_EQ(recovered.paper, newestPaper);
    EXPECT_EQ(recovered.paperErr, "");
  }
}

TEST_F(StateTest, FailureWithNoEarlierDocumentLeavesOnlyTheErrors) {
  refreshWith({nullptr, api::Error("connection refused")}, {nullptr, api::Error("HTTP 404")});
  const Snap snap = state.snapshot();
  EXPECT_EQ(snap.ops, nullptr);
  EXPECT_EQ(snap.paper, nullptr);
  EXPECT_EQ(snap.opsErr, "connection refused");
  EXPECT_EQ(snap.paperErr, "HTTP 404");
  EXPECT_NE(snap.lastFetch, std::chrono::system_clock::time_point{});
  EXPECT_FALSE(snap.fetching);
}

TEST_F(StateTest, SnapTakenBeforeAStoreKeepsTheOldDocuments) {
  refreshWith({opsDoc(1), std::nullopt}, {paperDoc(10), std::nullopt});
  const Snap old = state.snapshot();
  ASSERT_NE(old.ops, nullptr);
  ASSERT_NE(old.paper, nullptr);
  std::weak_ptr<const api::OpsData> oldOps = old.ops;

  const auto ops = opsDoc(2);
  const auto paper = paperDoc(20);
  refreshWith({ops, std::nullopt}, {paper, std::nullopt});
  const Snap current = state.snapshot();
  EXPECT_EQ(current.ops, ops);
  EXPECT_EQ(current.paper, paper);
  EXPECT_EQ(old.ops->T, 1);
  EXPECT_EQ(old.paper->Account.Equity, 10);
  EXPECT_FALSE(oldOps.expired()) << "the replaced document lives while a Snap refers to it";
}

// A switch clears the shown data and, while a refresh of the old server runs, its own refresh
// returns at once. The old server's results are then dropped and the new server is fetched at
// once on the same task.
TEST_F(StateTest, SwitchDuringRefreshDropsOldResultsAndFetchesTheNewServer) {
  refreshWith({opsDoc(1), std::nullopt}, {nullptr, api::Error("HTTP 500")});
  const Snap stored = state.snapshot();
  window.redraws = 0;

  std::jthread running([&] { state.refresh(&window); });
  EXPECT_EQ(feeds.opsFeed.nextCall(), url(0));
  EXPECT_EQ(feeds.paperFeed.nextCall(), url(0));

  state.switchServer(1, &window);
  const Snap switched = state.snapshot();
  EXPECT_EQ(switched.srv, 1);
  EXPECT_EQ(switched.ops, nullptr);
  EXPECT_EQ(switched.paper, nullptr);
  EXPECT_EQ(switched.opsErr, "");
  EXPECT_EQ(switched.paperErr, "");
  EXPECT_TRUE(switched.fetching);
  EXPECT_EQ(switched.lastFetch, stored.lastFetch);

  state.waitIdle();  // the switch's own refresh found one running and returned
  EXPECT_EQ(feeds.opsFeed.calls(), 2);
  EXPECT_EQ(window.redraws, 1);

  feeds.opsFeed.answerDoc(opsDoc(100));
  feeds.paperFeed.answerDoc(paperDoc(100));
  EXPECT_EQ(feeds.opsFeed.nextCall(), url(1));
  EXPECT_EQ(feeds.paperFeed.nextCall(), url(1));

  const Snap refetching = state.snapshot();
  EXPECT_EQ(refetching.ops, nullptr) << "results fetched from server 0 must not show for server 1";
  EXPECT_EQ(refetching.paper, nullptr);
  EXPECT_EQ(refetching.lastFetch, stored.lastFetch);
  EXPECT_TRUE(refetching.fetching);

  const auto ops = opsDoc(1001);
  const auto paper = paperDoc(1001);
  feeds.opsFeed.answerDoc(ops);
  feeds.paperFeed.answerDoc(paper);
  running.join();

  const Snap done = state.snapshot();
  EXPECT_EQ(done.srv, 1);
  EXPECT_EQ(done.ops, ops);
  EXPECT_EQ(done.paper, paper);
  EXPECT_GT(done.lastFetch, stored.lastFetch);
  EXPECT_FALSE(done.fetching);
  EXPECT_EQ(window.redraws, 4) << "start and end of the dropped pass and of the re-fetch";
  EXPECT_EQ(feeds.opsFeed.calls(), 3);
  EXPECT_EQ(feeds.paperFeed.calls(), 3);
}

TEST_F(StateTest, SwitchAwayAndBackDuringRefreshStoresTheResults) {
  std::jthread running([&] { state.refresh(&window); });
  EXPECT_EQ(feeds.opsFeed.nextCall(), url(0));
  EXPECT_EQ(feeds.paperFeed.nextCall(), url(0));
  state.switchServer(2, &window);
  state.switchServer(0, &window);
  state.waitIdle();

  const auto ops = opsDoc(7);
  feeds.opsFeed.answerDoc(ops);
  feeds.paperFeed.answerError("HTTP 503");
  running.join();

  const Snap snap = state.snapshot();
  EXPECT_EQ(snap.srv, 0);
  EXPECT_EQ(snap.ops, ops);
  EXPECT_EQ(snap.paperErr, "HTTP 503");
  EXPECT_NE(snap.lastFetch, std::chrono::system_clock::time_point{});
  EXPECT_EQ(feeds.opsFeed.calls(), 1) << "nothing to fetch again: the server fetched is selected";
  EXPECT_EQ(window.redraws, 2);
}

TEST_F(StateTest, SwitchWhenIdleFetchesTheNewServerInTheBackground) {
  refreshWith({opsDoc(1), std::nullopt}, {paperDoc(1), std::nullopt});
  window.redraws = 0;

  state.switchServer(2, &window);
  EXPECT_EQ(feeds.opsFeed.nextCall(), url(2));
  EXPECT_EQ(feeds.paperFeed.nextCall(), url(2));
  const Snap during = state.snapshot();
  EXPECT_EQ(during.srv, 2);
  EXPECT_EQ(during.ops, nullptr);
  EXPECT_TRUE(during.fetching);

  const auto ops = opsDoc(2);
  const auto paper = paperDoc(2);
  feeds.opsFeed.answerDoc(ops);
  feeds.paperFeed.answerDoc(paper);
  state.waitIdle();
  const Snap done = state.snapshot();
  EXPECT_EQ(done.ops, ops);
  EXPECT_EQ(done.paper, paper);
  EXPECT_FALSE(done.fetching);
  EXPECT_EQ(window.redraws, 2);
}

TEST_F(StateTest, SwitchToTheSelectedOrAMissingServerDoesNothing) {
  refreshWith({opsDoc(1), std::nullopt}, {nullptr, api::Error("HTTP 404")});
  const Snap before = state.snapshot();
  window.redraws = 0;
  // Answers ready in advance: a wrongly started refresh would finish and show in the counts.
  feeds.opsFeed.answerDoc(opsDoc(2));
  feeds.paperFeed.answerDoc(paperDoc(2));

  for (const std::int64_t index : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{3}}) {
    SCOPED_TRACE(index);
    state.switchServer(index, &window);
    state.waitIdle();
    const Snap after = state.snapshot();
    EXPECT_EQ(after.srv, 0);
    EXPECT_EQ(after.ops, before.ops);
    EXPECT_EQ(after.opsErr, "");
    EXPECT_EQ(after.paper, nullptr);
    EXPECT_EQ(after.paperErr, "HTTP 404");
    EXPECT_EQ(after.lastFetch, before.lastFetch);
  }
  EXPECT_EQ(feeds.opsFeed.calls(), 1);
  EXPECT_EQ(feeds.opsFeed.unusedAnswers(), 1u);
  EXPECT_EQ(window.redraws, 0);
}

TEST_F(StateTest, BackgroundRefreshStoresAndDestructionWaitsForIt) {
  auto ownFeeds = std::make_unique<FakeFeeds>();
  CountingWindow ownWindow;
  {
    State shortLived(*ownFeeds);
    shortLived.startRefresh(&ownWindow);
    EXPECT_EQ(ownFeeds->opsFeed.nextCall(), url(0));
    EXPECT_EQ(ownFeeds->paperFeed.nextCall(), url(0));
    ownFeeds->opsFeed.answerDoc(opsDoc(4));
    ownFeeds->paperFeed.answerDoc(paperDoc(4));
  }  // the destructor returns only after the task has stored and redrawn
  EXPECT_EQ(ownWindow.redraws, 2);
}

// Starts threads as std::thread does, except the calls given (counting from 1): those fail as
// they do when the system is out of threads.
class FlakyStarter {
 public:
  void failCalls(std::set<int> calls) {
    std::lock_guard lock(m);
    failing = std::move(calls);
    count = 0;
  }
  std::thread start(std::function<void()> task) {
    {
      std::lock_guard lock(m);
      if (failing.count(++count) != 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(task));
  }

 private:
  std::mutex m;
  std::set<int> failing;
  int count = 0;
};

// A fetch or refresh thread that cannot be started fails its feeds as the network would: error
// texts, the previous documents kept, `fetching` cleared, a redraw; nothing is thrown. The next
// refresh, as from the ticker or the button, works again.
TEST(StateThreads, AThreadThatCannotStartIsAFailedFetch) {
  const std::string error =
      "cannot start a thread: " + std::make_error_code(std::errc::resource_unavailable_try_again).message();
  enum class Act { Refresh, RefreshButton, Switch };
  const struct {
    const char* name;
    Act act;
    std::set<int> failing;  // thread starts, in order: [the refresh's own,] ops, paper
    bool opsFails, paperFails;
  } cases[] = {
      {"ops fetch", Act::Refresh, {1}, true, false},
      {"paper fetch", Act::Refresh, {2}, false, true},
      {"both fetches", Act::Refresh, {1, 2}, true, true},
      {"refresh button", Act::RefreshButton, {1}, true, true},
      {"ops fetch of a refresh button", Act::RefreshButton, {2}, true, false},
      {"server switch", Act::Switch, {1}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFeeds feeds;
    CountingWindow window;
    FlakyStarter starter;
    State state(feeds, [&starter](std::function<void()> task) { return starter.start(std::move(task)); });
    const auto oldOps = opsDoc(1);
    const auto oldPaper = paperDoc(1);
    feeds.opsFeed.answerDoc(oldOps);
    feeds.paperFeed.answerDoc(oldPaper);
    state.refresh(&window);
    const Snap before = state.snapshot();

    const auto newOps = opsDoc(2);
    const auto newPaper = paperDoc(2);
    if (!c.opsFails) feeds.opsFeed.answerDoc(newOps);
    if (!c.paperFails) feeds.paperFeed.answerDoc(newPaper);
    starter.failCalls(c.failing);
    window.redraws = 0;
    switch (c.act) {
      case Act::Refresh: state.refresh(&window); break;
      case Act::RefreshButton: state.startRefresh(&window); break;
      case Act::Switch: state.switchServer(1, &window); break;
    }
    state.waitIdle();

    const Snap after = state.snapshot();
    const bool switched = c.act == Act::Switch;
    EXPECT_EQ(after.srv, switched ? 1 : 0);
    EXPECT_FALSE(after.fetching);
    EXPECT_GT(after.lastFetch, before.lastFetch);
    EXPECT_GE(window.redraws, 1);
    EXPECT_EQ(after.opsErr, c.opsFails ? error : "");
    EXPECT_EQ(after.paperErr, c.paperFails ? error : "");
    EXPECT_EQ(after.ops, c.opsFails ? (switched ? nullptr : oldOps) : newOps);
    EXPECT_EQ(after.paper, c.paperFails ? (switched ? nullptr : oldPaper) : newPaper);
    EXPECT_EQ(feeds.opsFeed.calls(), c.opsFails ? 1 : 2);
    EXPECT_EQ(feeds.paperFeed.calls(), c.paperFails ? 1 : 2);

    // The ticker's next refresh.
    const auto laterOps = opsDoc(3);
    feeds.opsFeed.answerDoc(laterOps);
    feeds.paperFeed.answerDoc(newPaper);
    state.refresh(&window);
    const Snap recovered = state.snapshot();
    EXPECT_EQ(recovered.ops, laterOps);
    EXPECT_EQ(recovered.opsErr, "");
    EXPECT_EQ(recovered.paperErr, "");
  }
}

}  // namespace
}  // namespace korvane
