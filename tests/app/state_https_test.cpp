// The state over the real feed client: two stations on loopback HTTPS, trusted through a CA made
// for this run, stand in for the built-in servers 0 and 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/client_feeds.h"
#include "app/servers.h"
#include "app/state.h"
#include "certs.h"
#include "loopback_server.h"

namespace korvane {
namespace {

std::string readFixture(const char* name) {
  std::ifstream in(std::filesystem::path(KORVANE_FIXTURES_DIR) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real client, sent to a loopback station instead of the configured base URL.
struct LoopbackFeeds final : Feeds {
  std::map<std::string, std::string, std::less<>> stationFor;  // configured base URL -> loopback
  ClientFeeds client;

  std::string_view route(std::string_view base) const {
    const auto found = stationFor.find(base);
    return found == stationFor.end() ? base : std::string_view(found->second);
  }
  api::Fetched<api::OpsData> fetchOps(std::string_view base) override {
    return client.fetchOps(route(base));
  }
  api::Fetched<api::PaperState> fetchPaper(std::string_view base) override {
    return client.fetchPaper(route(base));
  }
};

struct CountingWindow final : Invalidator {
  std::atomic<int> redraws{0};
  void invalidate() override { ++redraws; }
};

certs::Identity mustIssue(certs::Issued issued) {
  if (!issued.identity) {
    ADD_FAILURE() << issued.error;
    std::abort();
  }
  return std::move(*issued.identity);
}

TEST(StateOverHttps, FetchesTheSelectedStationAndKeepsEachFeedsError) {
  // The shared client reads SSL_CERT_FILE when it is created by the first fetch below.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "SSL_CERT_DIR"})
    ::unsetenv(name);
  const certs::Identity ca = mustIssue(certs::makeAuthority("Korvane state test CA"));
  const certs::Identity identity = mustIssue(certs::issueServer(ca, {"127.0.0.1"}));
  const auto dir = std::filesystem::temp_directory_path() /
                   ("korvane-state-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ca.pem") << ca.certPem();
  ::setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);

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
  feeds.stationFor.emplace(servers[0].baseURL, control.url(""));
  feeds.stationFor.emplace(servers[1].baseURL, node.url(""));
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

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace korvane
