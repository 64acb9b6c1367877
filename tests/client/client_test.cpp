// The feed client against real HTTPS servers on loopback, with real TLS and a CA made per run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/decode.h"
#include "connect_proxy.h"
#include "loopback_server.h"
#include "network_fixture.h"

namespace korvane::api {
namespace {

using certs::LoopbackServer;
using korvane::testing::pki;

constexpr const char* opsJson =
    R"({"t": 1700000000, "local": {"host": "ctl-1", "disk_pct": 41.5,
        "engine": {"equity": 10250.5, "n_trades": 12, "halted": "no"}}, "peer": null})";

// Valid JSON of exactly `size` bytes: an object whose only member is a long string.
std::string paddedDocument(std::size_t size) {
  std::string text = "{\"pad\":\"";
  text.append(size - text.size() - 2, 'a');
  text += "\"}";
  return text;
}

// paddedDocument(size) gzipped, streamed through the compressor so that a document of many
// megabytes never exists in memory whole.
std::string gzippedPaddedDocument(std::size_t size) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string packed;
  auto feed = [&](const std::string& chunk, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    stream.avail_in = static_cast<uInt>(chunk.size());
    char out[65536];
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      deflate(&stream, flush);
      packed.append(out, sizeof out - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  const std::string head = "{\"pad\":\"";
  const std::string block(1 << 20, 'a');
  feed(head, Z_NO_FLUSH);
  for (std::size_t left = size - head.size() - 2; left > 0;) {
    std::size_t n = std::min(left, block.size());
    feed(block.substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  feed("\"}", Z_FINISH);
  deflateEnd(&stream);
  return packed;
}

// Holds server handlers until the test lets them go (or a generous bound passes), so a stalled
// handler never keeps the server from shutting down at the end of a test.
class Gate {
 public:
  void open() {
    std::lock_guard guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Counts one arrival and waits until `arrivals` have arrived; false if that never happens.
  bool arriveAndWait(int arrivals) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return arrived_ >= arrivals; });
  }
  void waitOpen(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() : server(pki().server) {}
  void start() { ASSERT_TRUE(server.start()); }

  Gate gate;  // declared first: outlives the server whose handlers may wait on it
  LoopbackServer server;
};

// Status handling: only 200 delivers a body; every other final status is "HTTP <code>".
TEST_F(ClientTest, StatusCodes) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success with `body`
  };
  const std::vector<Case> cases = {
      {200, "{\"ok\":true}", ""},
      {200, "", ""},
      {404, "not here", "HTTP 404"},
      {204, "", "HTTP 204"},
      {201, "{}", "HTTP 201"},
      {500, std::string(100000, 'x'), "HTTP 500"},
      {302, "moved, but nowhere", "HTTP 302"},  // a redirect without Location is final
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    server.routes().Get("/case/" + std::to_string(i), [&, i](const httplib::Request&, httplib::Response& response) {
      response.status = cases[i].status;
      if (!cases[i].body.empty()) response.set_content(cases[i].body, "application/json");
    });
  }
  start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("status " + std::to_string(cases[i].status));
    std::string body = "stale";
    std::optional<Error> err = getBody(server.url("/case/" + std::to_string(i)), body);
    if (cases[i].error.empty()) {
      EXPECT_FALSE(err) << err->text;
      EXPECT_EQ(body, cases[i].body);
      EXPECT_GE(body.capacity(), body.size() + decodePadding());
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err->text, cases[i].error);
      EXPECT_TRUE(body.empty());
    }
  }
}

// The cap counts bytes after decompression: a body is kept whole up to the cap and cut exactly
// there beyond it, whether it came plain or as a small gzip that expands far past the cap.
TEST_F(ClientTest, BodyCapAppliesAfterDecompression) {
  struct Case {
    std::string name;
    std::size_t plainSize;
    bool gzipped;
  };
  const std::vector<Case> cases = {
      {"just under", maxBodyBytes - 1, false},
      {"exactly", maxBodyBytes, false},
      {"one over", maxBodyBytes + 1, false},
      {"gzip small", 5000, true},
      {"gzip bomb", 8 * maxBodyBytes, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string wire = cases[i].gzipped ? gzippedPaddedDocument(cases[i].plainSize) : paddedDocument(cases[i].plainSize);
    server.routes().Get("/cap/" + std::to_string(i), [wire, gzipped = cases[i].gzipped](
                                                         const httplib::Request&, httplib::Response& response) {
      // A content type the server does not compress by itself: the encoding here is ours.
      if (gzipped) response.set_header("Content-Encoding", "gzip");
      response.set_content(wire, "application/octet-stream");
    });
  }
  start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string body;
    std::optional<Error> err = getBody(server.url("/cap/" + std::to_string(i)), body);
    EXPECT_FALSE(err) << err->text;
    std::size_t kept = std::min(cases[i].plainSize, maxBodyBytes);
    ASSERT_EQ(body.size(), kept);
    // Past the cap by more than the closing quote and brace, every document starts alike.
    std::size_t reference = std::min(cases[i].plainSize, maxBodyBytes + 3);
    EXPECT_TRUE(body == paddedDocument(reference).substr(0, kept));
  }
  // The decoder then fails on the cut document, and says so in the client's words.
  OpsData target;
  std::optional<Error> err = getJSON(server.url("/cap/2"), target);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text.rfind("JSON 解析失败: ", 0), 0u) << err->text;
}

// Decoding through getJSON, fetchOps and fetchPaper: the right paths, records on success, and
// the decoder's failure wrapped with its own error kept as the cause.
TEST_F(ClientTest, FetchesAndDecodesDocuments) {
  server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(opsJson, "application/json");
  });
  server.routes().Get("/api/paper/state", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"account": {"equity": 5000}, "positions": [{"id": 7, "symbol": "BTCUSDT"}],
                             "equity_curve": [[1, 4990], [2, 5000]]})",
                         "application/json");
  });
  server.routes().Get("/bad/string-disk", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"local": {"disk_pct": "85"}})", "application/json");
  });
  server.routes().Get("/bad/empty", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("", "application/json");
  });
  start();
  std::string base = server.url("");

  Fetched<OpsData> ops = fetchOps(base);
  ASSERT_FALSE(ops.err) << ops.err->text;
  ASSERT_TRUE(ops.doc && ops.doc->Local);
  EXPECT_EQ(ops.doc->Local->Host, "ctl-1");
  EXPECT_DOUBLE_EQ(ops.doc->Local->DiskPct, 41.5);
  EXPECT_EQ(ops.doc->Local->Engine->NTrades.value, 12);
  EXPECT_FALSE(ops.doc->Peer);

  Fetched<PaperState> paper = fetchPaper(base);
  ASSERT_FALSE(paper.err) << paper.err->text;
  ASSERT_TRUE(paper.doc);
  EXPECT_DOUBLE_EQ(paper.doc->Account.Equity, 5000);
  ASSERT_EQ(paper.doc->Positions.size(), 1u);
  EXPECT_EQ(paper.doc->Positions[0].ID, "7");
  EXPECT_EQ(paper.doc->EquityCurve.size(), 2u);

  for (const char* path : {"/bad/string-disk", "/bad/empty"}) {
    SCOPED_TRACE(path);
    OpsData target;
    std::optional<Error> err = getJSON(server.url(path), target);
    ASSERT_TRUE(err);
    // The decoder's own text follows the prefix: where and what went wrong.
    const std::string prefix = "JSON 解析失败: ";
    EXPECT_TRUE(err->text.starts_with(prefix)) << err->text;
    EXPECT_GT(err->text.size(), prefix.size()) << err->text;
  }

  // A fetch that fails hands back the error unchanged and no record.
  Fetched<OpsData> missing = fetchOps(server.url("/nowhere"));
  EXPECT_FALSE(missing.doc);
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err->text, "HTTP 404");
}

// Of the 3xx codes only 301, 302, 303, 307 and 308 are redirects, and only with a Location.
// Every other 3xx is final, Location or not, and its body (a valid document here) is not read.
TEST_F(ClientTest, OnlyRedirectCodesAreFollowed) {
  server.routes().Get("/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"arrived\":true}", "application/json");
  });
  server.routes().Get(R"(/status/(\d+)/(with|without))", [](const httplib::Request& request,
                                                            httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    if (request.matches[2] == "with") response.set_header("Location", "/target");
    if (response.status != 304) response.set_content("{\"redirect\":true}", "application/json");
  });
  start();
  const std::set<int> redirects = {301, 302, 303, 307, 308};
  std::vector<int> statuses;
  for (int status = 300; status <= 308; ++status) statuses.push_back(status);
  statuses.push_back(399);
  for (const int status : statuses) {
    for (const bool withLocation : {true, false}) {
      SCOPED_TRACE(std::to_string(status) + (withLocation ? " with Location" : " without"));
      std::string body = "stale";
      const std::optional<Error> err = getBody(
          server.url("/status/" + std::to_string(status) + (withLocation ? "/with" : "/without")), body);
      if (withLocation && redirects.count(status) != 0) {
        EXPECT_FALSE(err) << err->text;
        EXPECT_EQ(body, "{\"arrived\":true}");
      } else {
        EXPECT_EQ(err ? err->text : "no error, body " + body, "HTTP " + std::to_string(status));
        EXPECT_TRUE(body.empty());
      }
    }
  }
}

// Redirects are followed up to ten in a row; the eleventh fails in the transport's words.
TEST_F(ClientTest, RedirectLimit) {
  server.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    int left = std::stoi(request.matches[1]);
    if (left == 0) {
      response.set_content("{\"arrived\":true}", "application/json");
    } else {
      response.set_redirect("/hop/" + std::to_string(left - 1));
    }
  });
  start();
  std::string body;
  std::optional<Error> err = getBody(server.url("/hop/10"), body);
  EXPECT_FALSE(err) << err->text;
  EXPECT_EQ(body, "{\"arrived\":true}");

  err = getBody(server.url("/hop/11"), body);
  ASSERT_TRUE(err);
  EXPECT_NE(err->text.find("redirect"), std::string::npos) << err->text;
  EXPECT_EQ(err->text.rfind("Get \"https://127.0.0.1:", 0), 0u) << err->text;
  EXPECT_TRUE(body.empty());
}

// Certificates are always verified: a CA nobody trusts, or a certificate for another name, fails.
TEST(ClientTls, RejectsUntrustedAndMisnamedCertificates) {
  struct Case {
    std::string name;
    const certs::Identity& identity;
  };
  const std::vector<Case> cases = {{"untrusted CA", pki().stranger}, {"wrong host name", pki().otherName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.identity);
    server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(opsJson, "application/json");
    });
    ASSERT_TRUE(server.start());
    std::string body;
    std::optional<Error> err = getBody(server.url("/data/ops.json"), body);
    ASSERT_TRUE(err);
    std::string prefix = "Get \"" + server.url("/data/ops.json") + "\": ";
    EXPECT_EQ(err->text.rfind(prefix, 0), 0u) << err->text;
    EXPECT_GT(err->text.size(), prefix.size());
    EXPECT_EQ(server.requests(), 0u);
  }
}

// Transport failures name the URL, never its user-info.
TEST(ClientErrors, ConnectionRefusedNamesUrlWithoutCredentials) {
  int port;
  {
    LoopbackServer closed(pki().server);
    ASSERT_TRUE(closed.start());
    port = closed.port();
  }
  std::string where = "127.0.0.1:" + std::to_string(port) + "/data/ops.json";
  std::string body;
  std::optional<Error> err = getBody("https://operator:hunter2@" + where, body);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text, "Get \"https://" + where + "\": Connection refused");
  EXPECT_EQ(err->text.find("hunter2"), std::string::npos);
  EXPECT_EQ(err->text.find("operator"), std::string::npos);
}

TEST_F(ClientTest, ConnectionDroppedMidBody) {
  server.routes().Get("/half", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        100000, "application/json", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;  // closes the connection with most of the body unsent
          std::string part(20000, ' ');
          part[0] = '[';
          return sink.write(part.data(), part.size());
        });
  });
  start();
  std::string body;
  std::optional<Error> err = getBody(server.url("/half"), body);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text.rfind("Get \"" + server.url("/half") + "\": ", 0), 0u) << err->text;
  EXPECT_TRUE(body.empty());
}

// Proxies come from the environment, under the names the system's other clients read: an https
// URL goes through the CONNECT tunnel of https_proxy, HTTPS_PROXY or all_proxy, TLS is still
// verified end to end through it, and no_proxy exempts a host.
TEST_F(ClientTest, UsesProxyFromEnvironment) {
  server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(opsJson, "application/json");
  });
  start();
  struct Case {
    std::vector<std::pair<const char*, std::string>> environment;  // "" stands for the proxy's URL
    bool tunnelled;
  };
  const std::vector<Case> cases = {
      {{{"no_proxy", "127.0.0.1"}, {"https_proxy", ""}}, false},
      {{{"https_proxy", ""}}, true},
      {{{"HTTPS_PROXY", ""}}, true},
      {{{"all_proxy", ""}}, true},
      {{{"http_proxy", ""}}, false},  // for plain http URLs only
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    // A proxy of its own per case: a tunnel kept alive from an earlier case cannot be reused.
    korvane::testing::ConnectProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    for (const auto& [name, value] : cases[i].environment) {
      std::string text = value.empty() ? "http://127.0.0.1:" + std::to_string(proxy.port()) : value;
      ::setenv(name, text.c_str(), 1);
    }
    std::string body;
    std::optional<Error> err = getBody(server.url("/data/ops.json"), body);
    for (const auto& [name, value] : cases[i].environment) ::unsetenv(name);
    EXPECT_FALSE(err) << err->text;
    EXPECT_EQ(body, opsJson);
    std::vector<std::string> tunnels = proxy.requests();
    if (cases[i].tunnelled) {
      ASSERT_EQ(tunnels.size(), 1u);
      EXPECT_EQ(tunnels[0].rfind("CONNECT 127.0.0.1:" + std::to_string(server.port()) + " ", 0), 0u) << tunnels[0];
    } else {
      EXPECT_TRUE(tunnels.empty());
    }
  }
}

// Two fetches at once through the shared client: the server holds each request until both
// have arrived, which only happens if they really are in flight together.
TEST_F(ClientTest, TwoFetchesAtOnce) {
  server.routes().Get(R"(/doc/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
    if (!gate.arriveAndWait(2)) {
      response.status = 503;
      return;
    }
    response.set_content("{\"doc\":\"" + request.matches[1].str() + "\"}", "application/json");
  });
  start();
  std::string bodies[2];
  std::optional<Error> errors[2];
  std::thread other([&] { errors[1] = getBody(server.url("/doc/paper"), bodies[1]); });
  errors[0] = getBody(server.url("/doc/ops"), bodies[0]);
  other.join();
  EXPECT_FALSE(errors[0]) << errors[0]->text;
  EXPECT_FALSE(errors[1]) << errors[1]->text;
  EXPECT_EQ(bodies[0], "{\"doc\":\"ops\"}");
  EXPECT_EQ(bodies[1], "{\"doc\":\"paper\"}");
}

// Sequential fetches ride one kept-alive connection.
TEST_F(ClientTest, ReusesConnectionAcrossFetches) {
  server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(opsJson, "application/json");
  });
  start();
  for (int i = 0; i < 5; ++i) {
    std::string body;
    std::optional<Error> err = getBody(server.url("/data/ops.json"), body);
    ASSERT_FALSE(err) << err->text;
  }
  EXPECT_EQ(server.requests(), 5u);
  EXPECT_EQ(server.connections(), 1u);
}

// The one slow test: a server that accepts and then sends nothing is given up on after the
// overall limit of 10 seconds.
TEST_F(ClientTest, SilentServerTimesOut) {
  server.routes().Get("/silent", [&](const httplib::Request&, httplib::Response& response) {
    gate.waitOpen(std::chrono::seconds(30));
    response.set_content("{}", "application/json");
  });
  start();
  std::string body;
  std::optional<Error> err = getBody(server.url("/silent"), body);
  gate.open();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text.rfind("Get \"" + server.url("/silent") + "\": ", 0), 0u) << err->text;
  EXPECT_NE(err->text.find("timed out"), std::string::npos) << err->text;
}

}  // namespace
}  // namespace korvane::api
