// The feed client against real HTTPS servers on loopback, with real TLS and a CA made per run.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "api/decode.h"
#include "loopback_server.h"
#include "network_fixture.h"
#include "squid_proxy.h"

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
}

// Valid JSON over the cap fails as too large, not as the broken JSON its cut reads as; up to the
// cap it decodes. A document whose cut falls in trailing white space still decodes: the cap
// alone is no error.
TEST_F(ClientTest, OversizedDocumentSaysSo) {
  const std::string tooLarge = "JSON 解析失败: document exceeds the 8 MiB limit (8388608 bytes)";
  struct Case {
    std::string name;
    std::string wire;
    bool gzipped;
    std::string error;  // empty: decodes
  };
  const std::vector<Case> cases = {
      {"exactly the cap", paddedDocument(maxBodyBytes), false, ""},
      {"one byte over", paddedDocument(maxBodyBytes + 1), false, tooLarge},
      {"gzip, eight times the cap", gzippedPaddedDocument(8 * maxBodyBytes), true, tooLarge},
      {"cut in trailing space", paddedDocument(maxBodyBytes - 10) + std::string(100, ' '), false, ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    server.routes().Get("/big/" + std::to_string(i), [&, i](const httplib::Request&, httplib::Response& response) {
      if (cases[i].gzipped) response.set_header("Content-Encoding", "gzip");
      response.set_content(cases[i].wire, "application/octet-stream");
    });
  }
  start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    OpsData target;
    std::optional<Error> err = getJSON(server.url("/big/" + std::to_string(i)), target);
    EXPECT_EQ(err ? err->text : "", cases[i].error);
  }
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
  EXPECT_EQ(err->text, "Get \"" + server.url("/hop/1") + "\": Maximum (10) redirects followed");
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

// A refused connection names the URL without its user-info, and says which end refused: the
// station itself, or the proxy the request should have gone through.
TEST(ClientErrors, ConnectionRefusedSaysWhichEnd) {
  const int closed = korvane::testing::SquidProxy::freeLoopbackPort();
  const std::string where = "127.0.0.1:" + std::to_string(closed);
  struct Case {
    std::string name;
    std::string httpsProxy;
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"station refuses", "", "https://operator:hunter2@" + where + "/data/ops.json",
       "Get \"https://" + where + "/data/ops.json\": Connection refused"},
      {"proxy down", "http://proxyuser:hunter2@" + where, "https://operator:hunter2@feed.test/data/ops.json",
       "Get \"https://feed.test/data/ops.json\": proxy " + where + ": connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.httpsProxy.empty()) ::setenv("https_proxy", c.httpsProxy.c_str(), 1);
    std::string body;
    std::optional<Error> err = getBody(c.url, body);
    ::unsetenv("https_proxy");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, c.error);
    EXPECT_EQ(err->text.find("hunter2"), std::string::npos);
  }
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

// Through a real CONNECT proxy (squid). feed.test and denied.test resolve to the loopback
// server only inside the proxy, so a fetch of feed.test that succeeds went through it; the proxy
// refuses 127.0.0.1 and localhost, so a fetch of those that succeeds went direct. Each hop of a
// redirect is decided on its own. TLS is verified end to end through the tunnel.
TEST_F(ClientTest, ProxyFromEnvironment) {
  korvane::testing::SquidProxy squid;
  if (!squid.problem().empty()) GTEST_SKIP() << "no real proxy for this test: " << squid.problem();
  server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(opsJson, "application/json");
  });
  server.routes().Get(R"(/to/([\w.]+))", [&](const httplib::Request& request, httplib::Response& response) {
    response.set_redirect("https://" + request.matches[1].str() + ":" + std::to_string(server.port()) + "/data/ops.json");
  });
  start();
  const std::string port = std::to_string(server.port());
  const std::string dead = "http://127.0.0.1:" + std::to_string(korvane::testing::SquidProxy::freeLoopbackPort());
  const std::string proxyName = "127.0.0.1:" + std::to_string(squid.port());
  struct Case {
    std::string name;
    std::vector<std::pair<const char*, std::string>> environment;  // "squid" stands for its URL
    std::string url;
    std::string error;  // empty: the document arrives
  };
  const std::vector<Case> cases = {
      {"https_proxy", {{"https_proxy", "squid"}}, "https://feed.test:" + port + "/data/ops.json", ""},
      {"upper case wins", {{"HTTPS_PROXY", "squid"}, {"https_proxy", dead}}, "https://feed.test:" + port + "/data/ops.json", ""},
      {"all_proxy", {{"all_proxy", "squid"}}, "https://feed.test:" + port + "/data/ops.json", ""},
      {"http_proxy is for http", {{"http_proxy", dead}, {"all_proxy", "squid"}}, "https://feed.test:" + port + "/data/ops.json", ""},
      {"leading dot: subdomains only", {{"https_proxy", "squid"}, {"no_proxy", ".feed.test"}},
       "https://feed.test:" + port + "/data/ops.json", ""},
      {"another port", {{"https_proxy", "squid"}, {"no_proxy", "feed.test:1,[::2]"}},
       "https://feed.test:" + port + "/data/ops.json", ""},
      {"a range holds no names", {{"https_proxy", "squid"}, {"no_proxy", "127.0.0.0/8"}},
       "https://feed.test:" + port + "/data/ops.json", ""},
      {"loopback direct", {{"https_proxy", "squid"}}, "https://127.0.0.1:" + port + "/data/ops.json", ""},
      {"localhost direct", {{"https_proxy", "squid"}}, "https://localhost:" + port + "/data/ops.json", ""},
      {"redirect: direct, then proxied", {{"https_proxy", "squid"}}, "https://127.0.0.1:" + port + "/to/feed.test", ""},
      {"redirect: proxied, then direct", {{"https_proxy", "squid"}}, "https://feed.test:" + port + "/to/127.0.0.1", ""},
      {"proxy refuses the CONNECT", {{"https_proxy", "squid"}}, "https://denied.test:" + port + "/data/ops.json",
       "Get \"https://denied.test:" + port + "/data/ops.json\": proxy " + proxyName + ": CONNECT tunnel failed, response 403"},
      {"station down behind the proxy", {{"https_proxy", "squid"}}, "https://feed.test:1/data/ops.json",
       "Get \"https://feed.test:1/data/ops.json\": proxy " + proxyName + ": CONNECT tunnel failed, response 503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.environment) ::setenv(name, (value == "squid" ? squid.url() : value).c_str(), 1);
    std::string body;
    std::optional<Error> err = getBody(c.url, body);
    for (const auto& [name, value] : c.environment) ::unsetenv(name);
    EXPECT_EQ(err ? err->text : "", c.error);
    EXPECT_EQ(body, c.error.empty() ? opsJson : "");
  }
}

// Redirects between schemes: an https request never continues over plain http (the document
// would arrive unencrypted and unverified), and the plain server is never asked; a plain http
// URL may move to https or stay on http.
TEST_F(ClientTest, RedirectsBetweenSchemes) {
  httplib::Server plain;
  plain.set_keep_alive_timeout(1);  // stop() waits out an idle kept-alive connection
  plain.Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(opsJson, "application/json");
  });
  plain.Get(R"(/to/(.+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_redirect(request.matches[1].str());
  });
  std::atomic<int> plainRequests = 0;
  plain.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
    ++plainRequests;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const int plainPort = plain.bind_to_any_port("127.0.0.1");
  ASSERT_GT(plainPort, 0);
  std::thread plainThread([&] { plain.listen_after_bind(); });
  while (!plain.is_running()) std::this_thread::yield();
  server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(opsJson, "application/json");
  });
  server.routes().Get(R"(/to/(.+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_redirect(request.matches[1].str());
  });
  start();
  const std::string plainBase = "http://127.0.0.1:" + std::to_string(plainPort);
  struct Case {
    std::string name;
    std::string url;
    std::string error;  // empty: the document arrives
    int plainRequests;
  };
  const std::vector<Case> cases = {
      {"https to http", server.url("/to/" + plainBase + "/data/ops.json"),
       "Get \"" + server.url("/to/" + plainBase + "/data/ops.json") + "\": refused redirect to \"" + plainBase +
           "/data/ops.json\": https may not continue over plain http",
       0},
      {"http to https", plainBase + "/to/" + server.url("/data/ops.json"), "", 1},
      {"http to http", plainBase + "/to/" + plainBase + "/data/ops.json", "", 2},
      {"https to https", server.url("/to/" + server.url("/data/ops.json")), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plainRequests = 0;
    std::string body;
    std::optional<Error> err = getBody(c.url, body);
    EXPECT_EQ(err ? err->text : "", c.error);
    EXPECT_EQ(body, c.error.empty() ? opsJson : "");
    EXPECT_EQ(plainRequests.load(), c.plainRequests);
  }
  plain.stop();
  plainThread.join();
}

// SSL_CERT_FILE naming a file that is not there is skipped, as OpenSSL skips it: SSL_CERT_DIR
// (hashed names, as c_rehash makes them) still serves. With neither holding the CA, the server
// is not trusted.
TEST(ClientTls, MissingCertFileFallsBackToCertDir) {
  const std::filesystem::path hashed = pki().dir / "hashed";
  const std::filesystem::path empty = pki().dir / "empty";
  std::filesystem::create_directories(hashed);
  std::filesystem::create_directories(empty);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08lx.0", X509_subject_name_hash(pki().ca.cert.get()));
  std::ofstream(hashed / hash) << pki().ca.certPem();
  const std::string caFile = (pki().dir / "ca.pem").string();
  const std::string missing = (pki().dir / "no-such-ca.pem").string();
  const std::string otherFile = (pki().dir / "other.pem").string();
  std::ofstream(otherFile) << pki().stranger.certPem();
  struct Case {
    std::string name;
    std::string file;
    std::string dir;  // empty: unset
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"file", caFile, "", true},
      {"missing file, CA in the directory", missing, hashed.string(), true},
      {"missing file, directory without the CA", missing, empty.string(), false},
      {"file without the CA, CA in the directory", otherFile, hashed.string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own per case: no connection verified under other settings is reused.
    LoopbackServer server(pki().server);
    server.routes().Get("/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(opsJson, "application/json");
    });
    ASSERT_TRUE(server.start());
    ::setenv("SSL_CERT_FILE", c.file.c_str(), 1);
    if (!c.dir.empty()) ::setenv("SSL_CERT_DIR", c.dir.c_str(), 1);
    std::string body;
    std::optional<Error> err = getBody(server.url("/data/ops.json"), body);
    ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
    if (c.trusted) {
      EXPECT_FALSE(err) << err->text;
      EXPECT_EQ(body, opsJson);
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err->text.find("certificate"), std::string::npos) << err->text;
      EXPECT_EQ(err->text.find(missing), std::string::npos) << err->text;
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
// overall limit of 10 seconds, which covers a whole redirect chain, and the text gives the whole
// request's time: here the first hop alone takes 3 seconds. Both fetches run at once.
TEST_F(ClientTest, SilentServerTimesOut) {
  server.routes().Get("/silent", [&](const httplib::Request&, httplib::Response& response) {
    gate.waitOpen(std::chrono::seconds(30));
    response.set_content("{}", "application/json");
  });
  server.routes().Get("/slow-hop", [&](const httplib::Request&, httplib::Response& response) {
    gate.waitOpen(std::chrono::seconds(3));
    response.set_redirect("/silent");
  });
  start();
  std::optional<Error> errors[2];
  std::string bodies[2];
  std::thread redirected([&] { errors[1] = getBody(server.url("/slow-hop"), bodies[1]); });
  errors[0] = getBody(server.url("/silent"), bodies[0]);
  redirected.join();
  gate.open();
  for (const std::optional<Error>& err : errors) {
    ASSERT_TRUE(err);
    const std::string prefix = "Get \"" + server.url("/silent") + "\": Operation timed out after ";
    ASSERT_EQ(err->text.rfind(prefix, 0), 0u) << err->text;
    const long milliseconds = std::atol(err->text.c_str() + prefix.size());
    EXPECT_GE(milliseconds, 10000) << err->text;
    EXPECT_LT(milliseconds, 20000) << err->text;
  }
}

}  // namespace
}  // namespace korvane::api
