#pragma once
// Which proxy, if any, carries one request, from the proxy environment variables read by the
// rules the system's standard clients share. The client decides this itself for every hop and
// hands libcurl the answer, so libcurl's own reading of the environment (lower case first, no
// HTTPS_PROXY when https_proxy is set, ".feed.test" matching feed.test, no ports, no CIDR) never
// applies.
//
// The rules:
//   - https URLs use HTTPS_PROXY, else https_proxy; http URLs HTTP_PROXY, else http_proxy; either
//     falls back to ALL_PROXY, else all_proxy. An empty variable counts as unset.
//   - A proxy value without a scheme is an http proxy; without a port it uses its scheme's
//     (http 80, https 443, socks 1080).
//   - localhost and loopback addresses (127.0.0.0/8, ::1) are never proxied.
//   - NO_PROXY, else no_proxy: entries separated by commas, white space and letter case ignored,
//     empty entries skipped. "*" (alone or anywhere in the list) exempts every host. An IP address
//     exempts that address ("[::1]" or "::1" for IPv6), a CIDR range ("10.0.0.0/8", "fd00::/8")
//     the addresses in it. A name exempts that host and its subdomains ("feed.test"); with a
//     leading "." or "*." only its subdomains (".feed.test"). "host:port" or "[v6]:port" exempts
//     only that port, the URL's port counting as 443 or 80 when it names none. A trailing dot on
//     a name (its absolute form) is the same name, in the URL and in the list.
#include <optional>
#include <string>
#include <string_view>

namespace korvane::api {

// The four values that decide, each already chosen between its upper- and lower-case variable.
struct ProxyEnvironment {
  std::string httpsProxy;
  std::string httpProxy;
  std::string allProxy;
  std::string noProxy;

  // Read from this process's environment, upper case first.
  static ProxyEnvironment fromProcess();
};

struct Proxy {
  std::string url;   // for libcurl: scheme://[user-info@]host:port, the port always written
  std::string name;  // for error texts: host:port, never the user-info
};

// The proxy for `url`, or none for a direct connection (also for a URL whose host cannot be
// read, or a scheme other than http and https).
std::optional<Proxy> proxyFor(const ProxyEnvironment& environment, std::string_view url);

}  // namespace korvane::api
