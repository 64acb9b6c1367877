// The state over the real feed client: two stations on loopback HTTPS, trusted through a CA made
// for this run, stand in for the built-in servers 0 and 1.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "state/servers.h"
#include "state/state.h"
#include "certs.h"
#include "latch_window.h"
#include "loopback_feeds.h"
#include "loopback_server.h"
#include "service.h"

namespace korvane {
namespace {

using testing::CountingWindow;
using testing::LoopbackFeeds;
using testing::readFixture;

TEST(StateOverHttps, FetchesTheSelectedStationAndKeepsEachFeedsError) {
  const testing::LoopbackTrust trust("state-test");
  const certs::Identity& identity = trust.server;

  const std::string ops = readFixture("ops_healthy.json");
  const std::string paper = readFixture("paper_typical.json");
  // Each response closes its connection: the client pools them, and a server stopping with an
  // idle kept-alive connection would wait out its keep-alive time.
  const auto serve = [](const std::string& body) {
    return [&body](const httplib::Request&, httplib::Response& res) {
      res.set_header("Connection", "close");
      res.set_content(body, "application/json");
    };
  };
  certs::LoopbackServer control(identity);
  control.routes().Get("/data/ops.json", serve(ops));
  control.routes().Get("/api/paper/state", serve(paper));
  certs::LoopbackServer node(identity);  // serves no ops document: every ops fetch is a 404
  node.routes().Get("/api/paper/state", serve(paper));
  ASSERT_TRUE(control.start());
  ASSERT_TRUE(node.start());

  LoopbackFeeds feeds;
  feeds.serverFor.emplace(servers[0].baseURL, control.url(""));
  feeds.serverFor.emplace(servers[1].baseURL, node.url(""));
  CountingWindow window;
  State state(feeds);

  state.refresh(&window);
  const Snap first = state.snapshot();
  EXPECT_EQ(first.opsErr, "");
  EXPECT_EQ(first.paperErr, "");
  ASSERT_NE(first.ops, nullptr);
  ASSERT_TRUE(first.ops->Local);
  EXPECT_EQ(first.ops->Local->Host, "bj-node-01");
  ASSERT_NE(first.paper, nullptr);
  EXPECT_DOUBLE_EQ(first.paper->Account.Equity, 12982.33);
  EXPECT_NE(first.lastFetch, std::chrono::system_clock::time_point{});
  EXPECT_EQ(control.requests(), 2u);

  state.switchServer(1, &window);
  state.waitIdle();
  const Snap second = state.snapshot();
  EXPECT_EQ(second.srv, 1);
  EXPECT_EQ(second.ops, nullptr) << "the switch dropped the other station's document";
  EXPECT_EQ(second.opsErr, "HTTP 404");
  ASSERT_NE(second.paper, nullptr);
  EXPECT_NE(second.paper, first.paper);
  EXPECT_EQ(second.paperErr, "");
  EXPECT_EQ(node.requests(), 2u);
  EXPECT_EQ(control.requests(), 2u);
  EXPECT_EQ(window.redraws, 4);

}

// How many requests for document `doc` (0 ops, 1 paper) the station's server `server` has had, from
// its request log.
long requestsFor(station::Controls& controls, int server, int doc) {
  const std::string log = controls.describe();
  const std::string line = "server " + std::to_string(server) + ":";
  const auto at = log.find(line);
  if (at == std::string::npos) return -1;
  long ops = -1, paper = -1;
  if (std::sscanf(log.c_str() + log.find("; requests", at), "; requests ops %ld paper %ld", &ops,
                  &paper) != 2)
    return -1;
  return doc == 0 ? ops : paper;
}

using testing::LatchWindow;

// The station's three servers in-process, nv's ops feed hanging: tick after tick (the watch, then
// the selected server's refresh, as the ticker does) the selected server is refreshed on time,
// nv2 is watched, and nv holds exactly one fetch, the one that hangs.
TEST(WatchOverHttps, AHangingServerHoldsOneFetchAndDelaysNothing) {
  const testing::LoopbackTrust trust("watch-test");
  station::Controls controls;  // outlives the servers whose handlers use it
  std::array<std::unique_ptr<certs::LoopbackServer>, 3> stations;
  LoopbackFeeds feeds;
  for (int i = 0; i < 3; ++i) {
    stations[i] = std::make_unique<certs::LoopbackServer>(trust.server);
    station::addDocumentRoutes(stations[i]->routes(), i, controls);
    ASSERT_TRUE(stations[i]->start());
    feeds.serverFor.emplace(servers[static_cast<std::size_t>(i)].baseURL, stations[i]->url(""));
  }
  controls.setFault(2, 0, {.fault = station::Fault::Hang});

  LatchWindow window;
  {
    State state(feeds);
    constexpr int ticks = 5;
    for (int tick = 1; tick <= ticks; ++tick) {
      SCOPED_TRACE(tick);
      state.watch(&window);
      const auto before = state.snapshot().lastFetch;
      state.refresh(&window);
      const Snap snap = state.snapshot();
      EXPECT_GT(snap.lastFetch, before);
      EXPECT_EQ(snap.opsErr, "");
      EXPECT_EQ(snap.paperErr, "");
      EXPECT_EQ(requestsFor(controls, 0, 0), tick);
      // nv2's outcome is in before the next tick, so every tick asks it again.
      ASSERT_TRUE(window.waitUntil([&] { return state.watched()[1].version == std::uint64_t(tick); }));
      if (tick == 1) {
        ASSERT_TRUE(controls.waitUntilHanging(1, std::chrono::seconds(20)));
      }
    }
    EXPECT_EQ(requestsFor(controls, 1, 0), ticks);
    // The client gives up on a silent server after 10 s; on a machine slow enough for that, the
    // fetch after it is the one in flight. Either way exactly one is.
    const std::uint64_t finished = state.watched()[2].version;
    EXPECT_EQ(requestsFor(controls, 2, 0), static_cast<long>(finished) + 1);
    EXPECT_EQ(finished, 0u) << "the hanging fetch ended early";
    EXPECT_EQ(requestsFor(controls, 1, 1) + requestsFor(controls, 2, 1), 0) << "no paper request";
    EXPECT_NE(controls.describe().find("1 request(s) hanging"), std::string::npos) << controls.describe();
    // Lifting the fault lets the hanging request go, so the state's end does not wait for it.
    controls.setFault(2, 0, {});
  }
  controls.shutDown();
}

}  // namespace
}  // namespace korvane
