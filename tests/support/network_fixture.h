#pragma once
// What every network test shares: a CA made for this run and trusted through SSL_CERT_FILE (read
// by the client at every request), a server certificate for 127.0.0.1, and a process environment
// without proxy settings so the machine's own cannot leak in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "certs.h"

namespace korvane::testing {

struct TestPki {
  certs::Identity ca;
  certs::Identity server;     // 127.0.0.1, localhost, feed.test, denied.test, signed by `ca`
  certs::Identity stranger;   // 127.0.0.1, signed by a CA nobody trusts
  certs::Identity otherName;  // signed by `ca`, but for wrong.example only
  std::filesystem::path dir;  // holds ca.pem, the file SSL_CERT_FILE names
};

// Built once by NetworkEnvironment; valid for the whole test program.
const TestPki& pki();

inline certs::Identity mustIssue(certs::Issued issued) {
  if (!issued.identity) {
    ADD_FAILURE() << issued.error;
    std::abort();
  }
  return std::move(*issued.identity);
}

class NetworkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace korvane::testing
