// The server table and the base-URL rule the dashboard, korvane-shot and the station share.
#include "state/servers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace korvane {
namespace {

// The rows pin the edges of the rule: ports run from 1 to 65535 by value, so 065535 passes while 0
// and 65536 are refused, and a path, query or user part, even a lone trailing slash, rejects the
// whole URL.
TEST(BaseURL, SplitsSchemeHostAndPortOnly) {
  const struct {
    std::string_view url;
    std::optional<std::string_view> host;  // nullopt: not a base URL
    // 443 is expected where the URL names no port; the 0 in refused rows is never compared.
    int port;
  } cases[] = {
      {"https://127.0.0.1:7443", "127.0.0.1", 7443},
      {"https://ctl.example.net", "ctl.example.net", 443},
      {"https://a-b.C9", "a-b.C9", 443},
      {"https://[::1]:8443", "::1", 8443},
      {"https://[fe80::1]", "fe80::1", 443},
      {"https://h:1", "h", 1},
      {"https://h:65535", "h", 65535},
      {"https://h:065535", "h", 65535},
      {"https://h:0", std::nullopt, 0},
      {"https://h:65536", std::nullopt, 0},
      {"https://h:99999999999999999999999", std::nullopt, 0},
      {"https://h:", std::nullopt, 0},
      {"https://h:8a", std::nullopt, 0},
      {"https://h/", std::nullopt, 0},
      {"https://h/data", std::nullopt, 0},
      {"https://h?x", std::nullopt, 0},
      {"https://user@h", std::nullopt, 0},
      {"https://h_1", std::nullopt, 0},
      {"https://", std::nullopt, 0},
      {"https://[]", std::nullopt, 0},
      {"https://[::1", std::nullopt, 0},
      {"https://[::g]", std::nullopt, 0},
      {"https://::1", std::nullopt, 0},
      {"http://h", std::nullopt, 0},
      {"HTTPS://h", std::nullopt, 0},
      {" https://h", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const std::optional<baseURLParts> parts = splitBaseURL(c.url);
    // Must stop the test on a mismatch: a URL wrongly accepted would otherwise reach the
    // dereference of an empty c.host below.
    ASSERT_EQ(parts.has_value(), c.host.has_value()) << c.url;
    if (!parts) continue;
    EXPECT_EQ(parts->host, *c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
  }
}

TEST(BaseURL, EveryBuiltInServerHasItsOwnAddress) {
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const std::optional<baseURLParts> parts = splitBaseURL(servers[i].baseURL);
    ASSERT_TRUE(parts) << servers[i].baseURL;
    EXPECT_FALSE(servers[i].label.empty());
    // Looking only at earlier entries takes each pair once, and their URLs have already passed the
    // ASSERT_TRUE above, so other holds a value.
    for (std::size_t j = 0; j < i; ++j) {
      const std::optional<baseURLParts> other = splitBaseURL(servers[j].baseURL);
      EXPECT_FALSE(other->host == parts->host && other->port == parts->port) << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace korvane
