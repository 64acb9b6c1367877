// The proxy decision alone: environment values and a URL in, the proxy (or none) out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/proxy.h"

namespace korvane::api {
namespace {

// no_proxy against hosts, with https_proxy set: "" when the host goes direct.
TEST(ProxyRules, NoProxyEntries) {
  struct Case {
    std::string noProxy;
    std::string url;
    bool proxied;
  };
  const std::vector<Case> cases = {
      // names: the host itself and its subdomains; a leading dot or "*." only the subdomains
      {"", "https://feed.test/data/ops.json", true},
      {"feed.test", "https://feed.test/data/ops.json", false},
      {"feed.test", "https://a.feed.test/", false},
      {"feed.test", "https://afeed.test/", true},
      {"feed.test", "https://feed.test.evil/", true},
      {".feed.test", "https://feed.test/", true},
      {".feed.test", "https://a.b.feed.test/", false},
      {"*.feed.test", "https://feed.test/", true},
      {"*.feed.test", "https://a.feed.test/", false},
      {"test", "https://feed.test/", false},
      // letter case, white space, empty entries, trailing dots
      {"FEED.Test", "https://Feed.TEST/", false},
      {" other.test ,, feed.test ,", "https://feed.test/", false},
      {",,", "https://feed.test/", true},
      {"feed.test.", "https://feed.test/", false},
      {"feed.test", "https://feed.test./", false},
      // ports: the URL's port, or its scheme's when it names none
      {"feed.test:8443", "https://feed.test:8443/", false},
      {"feed.test:8443", "https://feed.test/", true},
      {"feed.test:443", "https://feed.test/", false},
      {"feed.test:80", "https://feed.test/", true},
      {".feed.test:8443", "https://a.feed.test:8443/", false},
      {"feed.test:", "https://feed.test/", true},  // malformed: ignored
      {":443", "https://feed.test/", true},        // no host: ignored
      // "*" alone or anywhere in the list; "*" inside a name is no wildcard
      {"*", "https://feed.test/", false},
      {"other.test, *", "https://10.1.2.3/", false},
      {"f*.test", "https://feed.test/", true},
      // IP addresses and CIDR ranges, IPv6 with or without brackets
      {"10.1.2.3", "https://10.1.2.3/", false},
      {"10.1.2.3", "https://10.1.2.4/", true},
      {"10.1.2.3:8443", "https://10.1.2.3:8443/", false},
      {"10.1.2.3:8443", "https://10.1.2.3/", true},
      {"10.0.0.0/8", "https://10.200.0.1/", false},
      {"10.0.0.0/8", "https://11.0.0.1/", true},
      {"192.168.4.0/22", "https://192.168.7.255/", false},
      {"192.168.4.0/22", "https://192.168.8.0/", true},
      {"0.0.0.0/0", "https://203.0.113.9/", false},
      {"10.0.0.0/8", "https://ten.test/", true},  // a range holds addresses, not names
      {"2.3", "https://10.1.2.3/", true},         // a name never matches an address
      {"fd00::1", "https://[fd00::1]/", false},
      {"[fd00::1]", "https://[fd00::1]/", false},
      {"[fd00::1]:8443", "https://[fd00::1]:8443/", false},
      {"[fd00::1]:8443", "https://[fd00::1]/", true},
      {"fd00::/8", "https://[fd12:3456::1]/", false},
      {"fd00::/8", "https://[fe80::1]/", true},
      {"FD00::1", "https://[fd00:0:0:0:0:0:0:1]/", false},
      {"10.1.2.3", "https://[::ffff:10.1.2.3]/", false},
      {"10.0.0.0/33", "https://10.1.2.3/", true},  // not a range: ignored
      {"010.1.2.3", "https://10.1.2.3/", true},    // leading zeros: not this address
      // loopback and localhost never go through the proxy, whatever no_proxy says
      {"", "https://localhost:7443/", false},
      {"", "https://LocalHost./", false},
      {"", "https://127.0.0.1:7443/", false},
      {"", "https://127.45.6.7/", false},
      {"", "https://[::1]:7443/", false},
      {"", "https://[::ffff:127.0.0.1]/", false},
      {"", "https://localhost.feed.test/", true},
      {"", "https://128.0.0.1/", true},
      // user-info is no part of the host
      {"feed.test", "https://me:secret@feed.test/", false},
      {"secret@feed.test", "https://me:secret@other.test/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("no_proxy \"" + c.noProxy + "\", " + c.url);
    ProxyEnvironment environment;
    environment.httpsProxy = "http://proxy.test:3131";
    environment.noProxy = c.noProxy;
    std::optional<Proxy> proxy = proxyFor(environment, c.url);
    EXPECT_EQ(proxy.has_value(), c.proxied);
  }
}

// Which variable serves which scheme, and how a proxy value is read.
TEST(ProxyRules, VariablesAndProxyValues) {
  struct Case {
    ProxyEnvironment environment;
    std::string url;
    std::string proxyUrl;  // "" for none
    std::string name;
  };
  const std::vector<Case> cases = {
      {{"http://s.test:1", "http://p.test:2", "http://a.test:3", ""}, "https://feed.test/", "http://s.test:1", "s.test:1"},
      {{"http://s.test:1", "http://p.test:2", "http://a.test:3", ""}, "http://feed.test/", "http://p.test:2", "p.test:2"},
      {{"", "http://p.test:2", "http://a.test:3", ""}, "https://feed.test/", "http://a.test:3", "a.test:3"},
      {{"http://s.test:1", "", "http://a.test:3", ""}, "http://feed.test/", "http://a.test:3", "a.test:3"},
      {{"", "http://p.test:2", "", ""}, "https://feed.test/", "", ""},
      {{"http://s.test:1", "", "", ""}, "ftp://feed.test/", "", ""},
      // no scheme: http; no port: the scheme's
      {{"proxy.test:3131", "", "", ""}, "https://feed.test/", "http://proxy.test:3131", "proxy.test:3131"},
      {{"proxy.test", "", "", ""}, "https://feed.test/", "http://proxy.test:80", "proxy.test:80"},
      {{"https://proxy.test/", "", "", ""}, "https://feed.test/", "https://proxy.test:443", "proxy.test:443"},
      {{"socks5h://proxy.test", "", "", ""}, "https://feed.test/", "socks5h://proxy.test:1080", "proxy.test:1080"},
      {{"HTTP://[fd00::9]:3128", "", "", ""}, "https://feed.test/", "http://[fd00::9]:3128", "[fd00::9]:3128"},
      // credentials go to libcurl, never into the name
      {{"http://me:secret@proxy.test:3131", "", "", ""}, "https://feed.test/", "http://me:secret@proxy.test:3131",
       "proxy.test:3131"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.httpsProxy + " | " + c.environment.httpProxy + " | " + c.environment.allProxy + " -> " +
                 c.url);
    std::optional<Proxy> proxy = proxyFor(c.environment, c.url);
    EXPECT_EQ(proxy ? proxy->url : "", c.proxyUrl);
    EXPECT_EQ(proxy ? proxy->name : "", c.name);
  }
}

// Upper case wins over lower case; an empty variable counts as unset.
TEST(ProxyRules, EnvironmentUpperCaseFirst) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> set;
    std::string https, http, all, no;
  };
  const std::vector<Case> cases = {
      {{{"HTTPS_PROXY", "upper"}, {"https_proxy", "lower"}}, "upper", "", "", ""},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "lower"}}, "lower", "", "", ""},
      {{{"HTTP_PROXY", "upper"}, {"http_proxy", "lower"}}, "", "upper", "", ""},
      {{{"all_proxy", "lower"}}, "", "", "lower", ""},
      {{{"ALL_PROXY", "upper"}, {"all_proxy", "lower"}}, "", "", "upper", ""},
      {{{"NO_PROXY", "upper"}, {"no_proxy", "lower"}}, "", "", "", "upper"},
      {{{"no_proxy", "lower"}}, "", "", "", "lower"},
  };
  const char* names[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                         "ALL_PROXY",   "all_proxy",   "NO_PROXY",   "no_proxy"};
  for (const Case& c : cases) {
    for (const char* name : names) ::unsetenv(name);
    std::string trace;
    for (const auto& [name, value] : c.set) {
      ::setenv(name, value, 1);
      trace += std::string(name) + "=" + value + " ";
    }
    SCOPED_TRACE(trace);
    ProxyEnvironment environment = ProxyEnvironment::fromProcess();
    EXPECT_EQ(environment.httpsProxy, c.https);
    EXPECT_EQ(environment.httpProxy, c.http);
    EXPECT_EQ(environment.allProxy, c.all);
    EXPECT_EQ(environment.noProxy, c.no);
  }
  for (const char* name : names) ::unsetenv(name);
}

}  // namespace
}  // namespace korvane::api
