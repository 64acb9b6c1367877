/*
 * Makes the certificates once before the tests run: the registration at the bottom hands the
 * environment to GoogleTest, SetUp fills `shared`, and tests read it through pki().
 */
#include "network_fixture.h"

#include <unistd.h>

#include <fstream>
#include <memory>

namespace korvane::testing {
namespace {

std::unique_ptr<TestPki> shared;

}  // namespace

// Needs SetUp to have run: `shared` is still null during static initialization.
const TestPki& pki() { return *shared; }

void NetworkEnvironment::SetUp() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY", "SSL_CERT_DIR"})
    ::unsetenv(name);

  shared = std::make_unique<TestPki>();
  TestPki& p = *shared;
  p.ca = mustIssue(certs::makeAuthority("Korvane test CA"));
  // feed.test and denied.test reach the server only through the proxy tests' squid.
  p.server = mustIssue(certs::issueServer(p.ca, {"127.0.0.1", "localhost", "feed.test", "denied.test"}));
  // This CA never goes into ca.pem, so `stranger` has a matching address but no trusted issuer.
  certs::Identity untrusted = mustIssue(certs::makeAuthority("Korvane untrusted CA"));
  p.stranger = mustIssue(certs::issueServer(untrusted, {"127.0.0.1"}));
  p.otherName = mustIssue(certs::issueServer(p.ca, {"wrong.example"}));

  p.dir = std::filesystem::temp_directory_path() / ("korvane-client-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(p.dir);
  std::string caFile = (p.dir / "ca.pem").string();
  // The temporary stream closes with this statement, so the file is complete before any client
  // reads it.
  std::ofstream(caFile) << p.ca.certPem();
  ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
}

void NetworkEnvironment::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(shared->dir, ignored);
}

}  // namespace korvane::testing

namespace {
// GoogleTest owns and deletes the environment; registering during static initialization puts it in
// place before main runs the tests.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new korvane::testing::NetworkEnvironment);
}  // namespace
