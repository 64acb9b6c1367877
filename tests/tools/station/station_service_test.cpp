// The station's routes served in-process over real TLS and read through the feed client: every
// fault the control routes can switch on reaches the dashboard as the failure it stands for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "api/client.h"
#include "loopback_server.h"
#include "network_fixture.h"
#include "service.h"

namespace korvane::station {
namespace {

class StationService : public ::testing::Test {
 protected:
  StationService() : server(korvane::testing::pki().server) {
    addDocumentRoutes(server.routes(), 1, controls);
    addControlRoutes(server.routes(), controls);
  }
  ~StationService() override { controls.shutDown(); }

  // Drives the control routes exactly as a test script would, returning the error if any.
  std::optional<api::Error> control(const std::string& path) {
    std::string body;
    return api::getBody(server.url(path), body);
  }

  Controls controls;  // declared first: outlives the server whose handlers use it
  certs::LoopbackServer server;
};

TEST_F(StationService, FaultsReachTheClientAsTheirFailures) {
  ASSERT_TRUE(server.start());
  struct Case {
    std::string fault;
    std::string error;  // expected prefix of the ops fetch's error; empty: success
  };
  const std::string opsUrl = server.url("/data/ops.json");
  const Case cases[] = {
      {"http500", "HTTP 500"},
      {"http404", "HTTP 404"},
      {"truncated", "Get \"" + opsUrl + "\": transfer closed"},
      {"malformed", "JSON 解析失败: "},
      {"oversized", "JSON 解析失败: "},
      {"redirect", "Get \"" + opsUrl + "\": Maximum (10) redirects"},
      {"slow?seconds=1", ""},
      {"ok", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_FALSE(control("/servers/1/fault/" + c.fault));
    api::Fetched<api::OpsData> ops = api::fetchOps(server.url(""));
    if (c.error.empty()) {
      EXPECT_FALSE(ops.err) << ops.err->text;
      ASSERT_TRUE(ops.doc && ops.doc->Local);
      EXPECT_EQ(ops.doc->Local->Host, "nv2-hk-1");
    } else {
      ASSERT_TRUE(ops.err);
      EXPECT_EQ(ops.err->text.rfind(c.error, 0), 0u) << ops.err->text;
    }
  }
}

TEST_F(StationService, ScopedFaultsGateAndBadOrders) {
  ASSERT_TRUE(server.start());
  ASSERT_FALSE(control("/servers/1/fault/http500?doc=paper"));
  EXPECT_FALSE(api::fetchOps(server.url("")).err);
  api::Fetched<api::PaperState> paper = api::fetchPaper(server.url(""));
  ASSERT_TRUE(paper.err);
  EXPECT_EQ(paper.err->text, "HTTP 500");

  ASSERT_FALSE(control("/reset"));
  for (const char* state : {"filtered", "wait", "ready"}) {
    SCOPED_TRACE(state);
    ASSERT_FALSE(control(std::string("/servers/1/gate/") + state));
    paper = api::fetchPaper(server.url(""));
    ASSERT_FALSE(paper.err) << paper.err->text;
    const api::NextLevel& level = paper.doc->Engine.NextLevs.at("BTCUSDT");
    bool allPass = level.TrendPass && level.FundingPass && level.QualityPass;
    EXPECT_EQ(allPass, std::string(state) == "ready");
    EXPECT_EQ(level.Direction == "flat", std::string(state) == "wait");
  }

  for (const char* bad : {"/servers/3/fault/http500", "/servers/1/fault/bogus", "/servers/1/fault/slow?seconds=x",
                          "/servers/1/fault/ok?doc=both", "/servers/1/gate/open"}) {
    SCOPED_TRACE(bad);
    std::optional<api::Error> err = control(bad);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "HTTP 400");
  }
  EXPECT_EQ(controls.behaviour(1, 0).fault, Fault::Ok);
  EXPECT_EQ(controls.gate(1), Gate::Ready);
}

// A hanging request stays open until the fault is lifted, then gets the document.
TEST_F(StationService, HangHoldsTheRequestUntilLifted) {
  ASSERT_TRUE(server.start());
  ASSERT_FALSE(control("/servers/1/fault/hang?doc=ops"));
  api::Fetched<api::OpsData> ops;
  std::thread fetch([&] { ops = api::fetchOps(server.url("")); });
  bool hanging = controls.waitUntilHanging(1, std::chrono::seconds(5));
  EXPECT_NE(controls.describe().find("1 request(s) hanging"), std::string::npos);
  ASSERT_FALSE(control("/servers/1/fault/ok"));
  fetch.join();
  ASSERT_TRUE(hanging);
  EXPECT_FALSE(ops.err) << ops.err->text;
  EXPECT_TRUE(ops.doc);
}

}  // namespace
}  // namespace korvane::station
