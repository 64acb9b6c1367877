// A thousand rapid server switches and refresh clicks while a ticker refreshes every few
// milliseconds and another thread takes snapshots, over the real client against three loopback
// HTTPS servers standing in for the three built-in ones. Each server serves documents of its own,
// so a snapshot that mixes servers or keeps a server's document after a switch is visible.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "state/servers.h"
#include "state/state.h"
#include "certs.h"
#include "loopback_feeds.h"
#include "loopback_server.h"

namespace korvane {
namespace {

using testing::CountingWindow;
using testing::LoopbackFeeds;
using testing::readFixture;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What tells the servers' documents apart: the ops host name and the paper account's equity.
std::string hostOf(std::size_t server) { return "stress-node-" + std::to_string(server); }
double equityOf(std::size_t server) { return 10000.5 + static_cast<double>(server); }

// The server a stored document came from, or -1 when it names none of them.
std::int64_t serverOf(const api::OpsDoc& ops) {
  if (!ops || !ops->Local) return -1;
  for (std::size_t i = 0; i < servers.size(); ++i)
    if (ops->Local->Host == hostOf(i)) return static_cast<std::int64_t>(i);
  return -1;
}
std::int64_t serverOf(const api::PaperDoc& paper) {
  if (!paper) return -1;
  for (std::size_t i = 0; i < servers.size(); ++i)
    if (paper->Account.Equity == equityOf(i)) return static_cast<std::int64_t>(i);
  return -1;
}

TEST(RefreshStress, SwitchesAndClicksUnderTickerAndSnapshotsStayConsistent) {
  const testing::LoopbackTrust trust("stress-test");
  const certs::Identity& identity = trust.server;

  const std::string ops = readFixture("ops_healthy.json");
  const std::string paper = readFixture("paper_typical.json");
  ASSERT_NE(ops.find("bj-node-01"), std::string::npos);
  ASSERT_NE(paper.find("12982.33"), std::string::npos);

  std::vector<std::string> opsBodies;
  std::vector<std::string> paperBodies;
  std::vector<std::unique_ptr<certs::LoopbackServer>> loopback;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    opsBodies.push_back(replaceAll(ops, "bj-node-01", hostOf(i)));
    std::ostringstream equity;
    equity << equityOf(i);
    paperBodies.push_back(replaceAll(paper, "12982.33", equity.str()));
  }
  LoopbackFeeds feeds;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    // Each response closes its connection: a server stopping with an idle kept-alive connection
    // would wait out its keep-alive time.
    const auto serve = [](const std::string& body) {
      return [&body](const httplib::Request&, httplib::Response& res) {
        res.set_header("Connection", "close");
        res.set_content(body, "application/json");
      };
    };
    loopback.push_back(std::make_unique<certs::LoopbackServer>(identity));
    loopback.back()->routes().Get("/data/ops.json", serve(opsBodies[i]));
    loopback.back()->routes().Get("/api/paper/state", serve(paperBodies[i]));
    ASSERT_TRUE(loopback.back()->start());
    feeds.serverFor.emplace(servers[i].baseURL, loopback.back()->url(""));
  }

  CountingWindow window;
  {
    State state(feeds);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> stale{0};
    std::atomic<long> snapshots{0};

    std::thread ticker([&] {
      while (!done) {
        state.refresh(&window);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
    std::thread reader([&] {
      while (!done) {
        const Snap snap = state.snapshot();
        const std::int64_t opsServer = snap.ops ? serverOf(snap.ops) : snap.srv;
        const std::int64_t paperServer = snap.paper ? serverOf(snap.paper) : snap.srv;
        if (snap.ops && snap.paper && opsServer != paperServer) ++mixed;
        if (opsServer != snap.srv || paperServer != snap.srv) ++stale;
        ++snapshots;
      }
    });

    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::int64_t> pick(0, static_cast<std::int64_t>(servers.size()) - 1);
    std::int64_t selected = 0;
    for (int i = 0; i < 1000; ++i) {
      selected = pick(random);
      state.switchServer(selected, &window);
      state.startRefresh(&window);
      // Rapid, not instantaneous: some fetches complete between clicks, some are overtaken.
      std::this_thread::sleep_for(std::chrono::microseconds(i % 4 == 0 ? 2000 : 200));
    }
    done = true;
    ticker.join();
    reader.join();
    state.waitIdle();
    state.refresh(&window);

    const Snap last = state.snapshot();
    EXPECT_EQ(last.srv, selected);
    EXPECT_EQ(last.opsErr, "");
    EXPECT_EQ(last.paperErr, "");
    EXPECT_FALSE(last.fetching);
    ASSERT_NE(last.ops, nullptr);
    ASSERT_NE(last.paper, nullptr);
    EXPECT_EQ(serverOf(last.ops), selected);
    EXPECT_EQ(serverOf(last.paper), selected);
    EXPECT_EQ(mixed, 0) << "snapshots pairing two servers' documents, of " << snapshots;
    EXPECT_EQ(stale, 0) << "snapshots holding another server's document, of " << snapshots;
    EXPECT_GT(snapshots, 0);
  }
  EXPECT_GT(window.redraws, 0);
  for (std::size_t i = 0; i < servers.size(); ++i)
    EXPECT_GT(loopback[i]->requests(), 0u) << "server " << i << " was never fetched";

}

}  // namespace
}  // namespace korvane
