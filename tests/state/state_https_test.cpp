// The state over the real feed client: two stations on loopback HTTPS, trusted through a CA made
// for this run, stand in for the built-in servers 0 and 1.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace korvane
