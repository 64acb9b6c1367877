#pragma once
// The built-in server table. The order is the order of the server buttons and the index kept as
// the selected server. The base URLs are build settings (KORVANE_SERVER_URL_0..2), checked when the
// build is configured and again when this table is compiled: https, host and optional port only,
// no path, no trailing slash, so the feed paths can be appended as they stand.
//
// The dashboard, korvane-shot and korvane-station (which listens at these addresses) all read
// this one table; it is its own small library (korvane_servers) so the station needs nothing else
// of the state.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

struct serverDef {
  std::string_view label;
  std::string_view baseURL;
};

extern const std::array<serverDef, 3> servers;

// A base URL split into the address it names. `host` is a name or an IPv4 address as written,
// or an IPv6 address without its brackets; `port` is 443 when none is written.
struct baseURLParts {
  std::string_view host;
  int port = 443;
};

// The base-URL rule: "https://" then a host (letters, digits, dots and hyphens, or an IPv6 address
// in brackets), then optionally ':' and a port in 1..65535, and nothing else. nullopt otherwise.
constexpr std::optional<baseURLParts> splitBaseURL(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
  url.remove_prefix(scheme.size());
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto hex = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  baseURLParts parts;
  std::size_t end = 0;
  if (!url.empty() && url[0] == '[') {
    end = 1;
    while (end < url.size() && (hex(url[end]) || url[end] == ':' || url[end] == '.')) ++end;
    if (end == 1 || end >= url.size() || url[end] != ']') return std::nullopt;
    parts.host = url.substr(1, end - 1);
    ++end;
  } else {
    while (end < url.size() && (letter(url[end]) || digit(url[end]) || url[end] == '.' || url[end] == '-')) ++end;
    if (end == 0) return std::nullopt;
    parts.host = url.substr(0, end);
  }
  url.remove_prefix(end);
  if (url.empty()) return parts;
  if (url[0] != ':' || url.size() == 1) return std::nullopt;
  std::int64_t port = 0;
  for (char c : url.substr(1)) {
    if (!digit(c)) return std::nullopt;
    // Past 65535 the value no longer matters, only that it is out of range.
    if (port <= 65535) port = port * 10 + (c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  parts.port = static_cast<int>(port);
  return parts;
}

}  // namespace korvane
