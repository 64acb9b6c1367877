// The watch of the servers that are not selected, driven through feeds whose every call waits for
// its own answer: which fetch finishes first is the test's choice, so each order below is fixed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "state/servers.h"
#include "state/state.h"
#include "latch_window.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Long enough never to fire on a working build; it only turns a hang into a failure.
constexpr auto kGiveUp = 20s;

// Every call of one feed, in the order they arrived, each waiting for its own answer.
template <class T>
class Calls {
 public:
  struct Call {
    std::string base;
    std::promise<api::Fetched<T>> answer;
  };

  api::Fetched<T> serve(std::string_view base) {
    std::future<api::Fetched<T>> result;
    {
      std::lock_guard lock(m_);
      calls_.push_back(std::make_unique<Call>(Call{std::string(base), {}}));
      result = calls_.back()->answer.get_future();
    }
    changed_.notify_all();
    if (result.wait_for(kGiveUp) != std::future_status::ready) {
      ADD_FAILURE() << "fetch of " << base << " never answered";
      return {nullptr, api::Error("no answer")};
    }
    return result.get();
  }

  // The call to `base` made after `skip` earlier ones to it, once it has arrived.
  Call& to(std::string_view base, int skip = 0) {
    std::unique_lock lock(m_);
    Call* found = nullptr;
    const bool arrived = changed_.wait_for(lock, kGiveUp, [&] {
      int seen = 0;
      for (auto& call : calls_) {
        if (call->base == base && seen++ == skip) {
          found = call.get();
          return true;
        }
      }
      return false;
    });
    if (!arrived) {
      ADD_FAILURE() << "no fetch of " << base;
      std::abort();
    }
    return *found;
  }

  int count(std::string_view base) const {
    std::lock_guard lock(m_);
    int n = 0;
    for (const auto& call : calls_) n += call->base == base;
    return n;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Call>> calls_;
};

struct HeldFeeds final : Feeds {
  Calls<api::OpsData> ops;
  Calls<api::PaperState> paper;
  api::Fetched<api::OpsData> fetchOps(std::string_view base) override { return ops.serve(base); }
  api::Fetched<api::PaperState> fetchPaper(std::string_view base) override {
    return paper.serve(base);
  }
};

using testing::LatchWindow;

std::string url(std::size_t index) { return std::string(servers[index].baseURL); }

api::OpsDoc opsDoc(double t) {
  auto doc = std::make_shared<api::OpsData>();
  doc->T = t;
  return doc;
}

api::Fetched<api::OpsData> ok(api::OpsDoc doc) { return {std::move(doc), std::nullopt}; }
api::Fetched<api::OpsData> failed(std::string text) { return {nullptr, api::Error(std::move(text))}; }

class WatchTest : public ::testing::Test {
 protected:
  ~WatchTest() override { state.waitIdle(); }
  // Waits until server `index` has had `version` outcomes stored.
  void storedFor(std::size_t index, std::uint64_t version) {
    ASSERT_TRUE(window.waitUntil([&] { return state.watched()[index].version >= version; }))
        << "server " << index << " has " << state.watched()[index].version << " outcomes";
  }

  HeldFeeds feeds;
  LatchWindow window;
  State state{feeds};
};

// Only the other servers' ops documents are fetched, and a server whose fetch has not ended is not
// asked again; an error keeps the document before it, as for the selected server.
TEST_F(WatchTest, FetchesTheOtherServersOpsOnceAtATime) {
  state.watch(&window);
  auto& first1 = feeds.ops.to(url(1));
  auto& first2 = feeds.ops.to(url(2));
  state.watch(&window);  // both still under way: nothing new
  EXPECT_EQ(feeds.ops.count(url(1)), 1);
  EXPECT_EQ(feeds.ops.count(url(2)), 1);

  const auto doc1 = opsDoc(1);
  first1.answer.set_value(ok(doc1));
  storedFor(1, 1);
  state.watch(&window);  // server 1 again; server 2 still under way
  auto& second1 = feeds.ops.to(url(1), 1);
  EXPECT_EQ(feeds.ops.count(url(2)), 1);
  second1.answer.set_value(failed("HTTP 500"));
  first2.answer.set_value(failed("timeout"));
  state.waitIdle();

  const WatchedOutcomes outcomes = state.watched();
  EXPECT_EQ(outcomes[0].version, 0u) << "the selected server is not watched";
  EXPECT_EQ(outcomes[1].version, 2u);
  EXPECT_EQ(outcomes[1].ops, doc1);
  EXPECT_EQ(outcomes[1].opsErr, "HTTP 500");
  EXPECT_NE(outcomes[1].stored, std::chrono::system_clock::time_point{});
  EXPECT_EQ(outcomes[2].version, 1u);
  EXPECT_EQ(outcomes[2].ops, nullptr);
  EXPECT_EQ(outcomes[2].opsErr, "timeout");
  EXPECT_EQ(feeds.ops.count(url(0)), 0);
  EXPECT_EQ(feeds.paper.count(url(1)) + feeds.paper.count(url(2)), 0) << "never the paper document";
  // None of it reaches what the cards read.
  const Snap snap = state.snapshot();
  EXPECT_EQ(snap.ops, nullptr);
  EXPECT_EQ(snap.opsErr, "");
  EXPECT_EQ(snap.lastFetch, std::chrono::system_clock::time_point{});
}

// The selected server's refresh stores its ops outcome for the watch too: the server left keeps
// it, and joins the watch, while the one selected leaves it.
TEST_F(WatchTest, ASwitchHandsTheLeftServerToTheWatch) {
  std::thread refresh([&] { state.refresh(&window); });
  const auto doc0 = opsDoc(10);
  feeds.ops.to(url(0)).answer.set_value(ok(doc0));
  feeds.paper.to(url(0)).answer.set_value({std::make_shared<api::PaperState>(), std::nullopt});
  refresh.join();
  EXPECT_EQ(state.watched()[0].ops, doc0);
  EXPECT_EQ(state.watched()[0].version, 1u);
  EXPECT_EQ(state.watched()[0].stored, state.snapshot().lastFetch);

  state.switchServer(2, &window);
  feeds.ops.to(url(2)).answer.set_value(failed("HTTP 502"));
  feeds.paper.to(url(2)).answer.set_value({nullptr, api::Error("HTTP 502")});
  storedFor(2, 1);
  EXPECT_EQ(state.watched()[0].ops, doc0) << "kept after the switch";

  state.watch(&window);
  feeds.ops.to(url(0), 1).answer.set_value(failed("HTTP 500"));
  feeds.ops.to(url(1)).answer.set_value(ok(opsDoc(11)));
  storedFor(0, 2);
  storedFor(1, 1);
  EXPECT_EQ(feeds.ops.count(url(2)), 1) << "the selected server is fetched by its refresh only";
  EXPECT_EQ(state.watched()[0].opsErr, "HTTP 500");
  EXPECT_EQ(state.watched()[2].opsErr, "HTTP 502");
}

// Of two fetches of one server, the outcome of the one begun later stands, whichever ends last.
TEST_F(WatchTest, AnOlderFetchNeverReplacesANewerOutcome) {
  state.watch(&window);
  auto& watchFetch = feeds.ops.to(url(1));  // begun while server 0 is selected
  feeds.ops.to(url(2)).answer.set_value(ok(opsDoc(2)));
  state.switchServer(1, &window);
  const auto newer = opsDoc(20);
  feeds.ops.to(url(1), 1).answer.set_value(ok(newer));
  feeds.paper.to(url(1)).answer.set_value({std::make_shared<api::PaperState>(), std::nullopt});
  storedFor(1, 1);

  watchFetch.answer.set_value(ok(opsDoc(19)));
  state.waitIdle();
  EXPECT_EQ(state.watched()[1].ops, newer);
  EXPECT_EQ(state.watched()[1].version, 1u);
  EXPECT_EQ(state.snapshot().ops, newer);
}

// A watch task that cannot be started is that server's failed fetch.
TEST(WatchThreads, AThreadThatCannotStartIsAFailedFetch) {
  HeldFeeds feeds;
  State state(feeds, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  state.watch(nullptr);
  const WatchedOutcomes outcomes = state.watched();
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(outcomes[i].version, 1u);
    EXPECT_EQ(outcomes[i].opsErr.rfind("cannot start a thread: ", 0), 0u) << outcomes[i].opsErr;
  }
  state.watch(nullptr);  // nothing is left in flight
  EXPECT_EQ(state.watched()[1].version, 2u);
}

}  // namespace
}  // namespace korvane
