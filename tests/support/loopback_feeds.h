#pragma once
// For tests of the state over the real feed client: loopback HTTPS servers stand in for the
// built-in ones, trusted through a CA made for the run. Header only; the test links korvane_state
// and korvane_certs and defines KORVANE_FIXTURES_DIR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "state/client_feeds.h"
#include "state/state.h"
#include "certs.h"

namespace korvane::testing {

inline std::string readFixture(const char* name) {
  std::ifstream in(std::filesystem::path(KORVANE_FIXTURES_DIR) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real client, sent to the loopback server standing for a configured base URL.
struct LoopbackFeeds final : Feeds {
  std::map<std::string, std::string, std::less<>> serverFor;  // configured base URL -> loopback
  ClientFeeds client;

  std::string_view route(std::string_view base) const {
    const auto found = serverFor.find(base);
    return found == serverFor.end() ? base : std::string_view(found->second);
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

inline certs::Identity mustIssue(certs::Issued issued) {
  if (!issued.identity) {
    ADD_FAILURE() << issued.error;
    std::abort();
  }
  return std::move(*issued.identity);
}

// A CA made for this run and a server certificate for 127.0.0.1, with the CA the only roots the
// client trusts and no proxy in the way. The client reads SSL_CERT_FILE at every request, so make
// this before the fetches it serves.
struct LoopbackTrust {
  certs::Identity ca;
  certs::Identity server;
  std::filesystem::path dir;

  explicit LoopbackTrust(const std::string& name)
      : ca(mustIssue(certs::makeAuthority("Korvane " + name + " CA"))),
        server(mustIssue(certs::issueServer(ca, {"127.0.0.1"}))),
        dir(std::filesystem::temp_directory_path() /
            ("korvane-" + name + "-" + std::to_string(::getpid()))) {
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "SSL_CERT_DIR"})
      ::unsetenv(variable);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ca.pem") << ca.certPem();
    ::setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
  }
  ~LoopbackTrust() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  LoopbackTrust(const LoopbackTrust&) = delete;
  LoopbackTrust& operator=(const LoopbackTrust&) = delete;
};

}  // namespace korvane::testing
