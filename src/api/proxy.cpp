/*
 * Decides whether a request to a URL goes through a proxy taken from environment-style settings,
 * and through which one. The target URL is split into its authority, its scheme picks a setting
 * with the all-schemes one as fallback, the no-proxy list is checked, and only then is the chosen
 * setting normalised into a full URL plus a host and port without user-info. Addresses are
 * compared as 16-byte values and names as lower-case text, so host names must be lowered and
 * stripped of a trailing dot before matching. Nothing is kept between calls; text that does not
 * parse yields an empty optional or is skipped.
 */
#include "api/proxy.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/text.h"

namespace korvane::api {
namespace {

// An IP address in 16 bytes; IPv4 as its IPv4-mapped IPv6 form (::ffff:a.b.c.d), so that one
// comparison serves both and a mapped address matches its IPv4 entry.
using Address = std::array<std::uint8_t, 16>;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// Empty text is false, so callers that accept a missing number test for that themselves.
bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Four decimal parts, each 0-255 without leading zeros (which some readers take for octal).
std::optional<std::array<std::uint8_t, 4>> parseIpv4(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t dot = text.find('.');
    // The first three parts must be followed by a dot and the fourth must not, so 1.2.3 fails at
    // the third part and 1.2.3.4.5 at the fourth.
    if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
    std::string_view part = text.substr(0, dot);
    // The three-digit limit also keeps the number passed to atoi at 999 or less, so it cannot
    // overflow.
    if (!allDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    int value = std::atoi(std::string(part).c_str());
    if (value > 255) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(value);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return out;
}

// Colon-separated groups of up to four hex digits; the last may be a dotted IPv4 address (two
// groups) when `v4Tail` allows it.
bool parseGroups(std::string_view part, std::vector<std::uint16_t>& groups, bool v4Tail) {
  // An empty side is legal next to "::", as in "::1". Without "::" the caller's demand for eight
  // groups rejects it.
  if (part.empty()) return true;
  while (true) {
    std::size_t colon = part.find(':');
    std::string_view piece = part.substr(0, colon);
    if (colon == std::string_view::npos && v4Tail && piece.find('.') != std::string_view::npos) {
      auto v4 = parseIpv4(piece);
      if (!v4) return false;
      groups.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      groups.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      return true;
    }
    // An empty piece here means a stray colon, such as the end of "1:". Four digits at most keep
    // the value within 16 bits.
    if (piece.empty() || piece.size() > 4) return false;
    unsigned value = 0;
    for (char c : piece) {
      char l = asciiLower(c);
      unsigned digit;
      if (l >= '0' && l <= '9') {
        digit = static_cast<unsigned>(l - '0');
      } else if (l >= 'a' && l <= 'f') {
        digit = static_cast<unsigned>(l - 'a' + 10);
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    groups.push_back(static_cast<std::uint16_t>(value));
    if (colon == std::string_view::npos) return true;
    part = part.substr(colon + 1);
  }
}

// Groups before "::" fill the address from the front and those after it fill it from the back; the
// untouched middle stays zero.
std::optional<Address> parseIpv6(std::string_view text) {
  std::vector<std::uint16_t> head, tail;
  std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!parseGroups(text, head, true) || head.size() != 8) return std::nullopt;
  } else {
    // Searching from one past the first match also catches overlapping colons, so ":::" is
    // refused.
    if (text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    // The dotted tail is allowed only in the last groups of the whole address, hence not before
    // the gap. At most seven explicit groups may remain, since "::" has to stand for at least one.
    if (!parseGroups(text.substr(0, gap), head, false) || !parseGroups(text.substr(gap + 2), tail, true) ||
        head.size() + tail.size() > 7)
      return std::nullopt;
  }
  Address out{};
  for (std::size_t i = 0; i < head.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(head[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(head[i] & 0xff);
  }
  for (std::size_t i = 0, at = 8 - tail.size(); i < tail.size(); ++i, ++at) {
    out[2 * at] = static_cast<std::uint8_t>(tail[i] >> 8);
    out[2 * at + 1] = static_cast<std::uint8_t>(tail[i] & 0xff);
  }
  return out;
}

std::optional<Address> parseIp(std::string_view text) {
  if (auto v4 = parseIpv4(text)) {
    Address out{};
    out[10] = out[11] = 0xff;
    for (std::size_t i = 0; i < 4; ++i) out[12 + i] = (*v4)[i];
    return out;
  }
  return parseIpv6(text);
}

bool isMappedV4(const Address& address) {
  for (std::size_t i = 0; i < 10; ++i)
    if (address[i] != 0) return false;
  return address[10] == 0xff && address[11] == 0xff;
}

bool isLoopback(const Address& address) {
  if (isMappedV4(address)) return address[12] == 127;
  Address one{};
  one[15] = 1;
  return address == one;
}

// "a.b.c.d/n" or "v6/n": the range's address and its prefix length over the 16 bytes.
std::optional<std::pair<Address, int>> parseCidr(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view bits = text.substr(slash + 1);
  if (!allDigits(bits) || bits.size() > 3) return std::nullopt;
  int prefix = std::atoi(std::string(bits).c_str());
  std::string_view host = text.substr(0, slash);
  if (auto v4 = parseIpv4(host)) {
    if (prefix > 32) return std::nullopt;
    return std::pair{*parseIp(host), prefix + 96};
  }
  auto v6 = parseIpv6(host);
  if (!v6 || prefix > 128) return std::nullopt;
  return std::pair{*v6, prefix};
}

bool inRange(const Address& address, const Address& range, int prefix) {
  for (int bit = 0; bit < prefix; ++bit) {
    int mask = 0x80 >> (bit % 8);
    if ((address[bit / 8] & mask) != (range[bit / 8] & mask)) return false;
  }
  return true;
}

// A lone "." is kept, so non-empty input never becomes empty. The result is a view into the
// argument, which must outlive it.
std::string_view withoutTrailingDot(std::string_view name) {
  return name.size() > 1 && name.back() == '.' ? name.substr(0, name.size() - 1) : name;
}

// The parts of a URL's authority that matter here. `host` is as written, IPv6 without brackets.
struct Authority {
  std::string scheme;  // lower case
  std::string userInfo;
  std::string host;
  std::string port;  // empty when the URL names none
  bool bracketed = false;
};

std::optional<Authority> parseAuthority(std::string_view url) {
  std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  Authority out;
  out.scheme = lower(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends the user-info, so a password containing '@' stays whole and does not leak
  // into the host.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    out.userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  std::string_view portPart;
  // Brackets are handled first because the colons inside an IPv6 address would otherwise be taken
  // for the port separator.
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = authority.substr(1, close - 1);
    out.bracketed = true;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      portPart = after.substr(1);
    }
  } else {
    std::size_t colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) portPart = authority.substr(colon + 1);
  }
  // A colon with nothing after it counts as no port. An unbracketed IPv6 address fails here:
  // "fe80::1" would give the port text ":1".
  if (out.host.empty() || (!portPart.empty() && !allDigits(portPart))) return std::nullopt;
  out.port = portPart;
  return out;
}

// Whether no_proxy (or the never-proxied loopback) exempts `host` (lower case, no brackets, no
// trailing dot) on `port`.
bool exempt(std::string_view noProxy, const std::string& host, const std::string& port) {
  // Loopback is decided before the list is read, so it holds even when the list is empty.
  if (host == "localhost") return true;
  const std::optional<Address> ip = parseIp(host);
  if (ip && isLoopback(*ip)) return true;

  while (!noProxy.empty()) {
    std::size_t comma = noProxy.find(',');
    std::string entry = lower(trimSpace(noProxy.substr(0, comma)));
    noProxy = comma == std::string_view::npos ? std::string_view() : noProxy.substr(comma + 1);
    // Doubled or trailing commas leave empty entries, which are skipped.
    if (entry.empty()) continue;
    if (entry == "*") return true;

    if (auto range = parseCidr(entry)) {
      if (ip && inRange(*ip, range->first, range->second)) return true;
      // A valid range is finished here whether or not it matched; a host name is never resolved to
      // test it.
      continue;
    }

    // host, host:port, [v6], [v6]:port, or a bare IPv6 address (more than one colon, no port).
    std::string_view name = entry;
    std::string_view entryPort;
    if (name[0] == '[') {
      std::size_t close = name.find(']');
      if (close == std::string_view::npos) continue;
      std::string_view after = name.substr(close + 1);
      if (!after.empty() && (after[0] != ':' || !allDigits(after.substr(1)))) continue;
      if (!after.empty()) entryPort = after.substr(1);
      name = name.substr(1, close - 1);
    } else if (std::size_t colon = name.find(':');
               colon != std::string_view::npos && name.find(':', colon + 1) == std::string_view::npos) {
      entryPort = name.substr(colon + 1);
      name = name.substr(0, colon);
      if (!allDigits(entryPort)) continue;
    }
    if (name.empty()) continue;
    // An entry without a port covers every port. Otherwise ports are compared as text, so the
    // caller must fill in the scheme's default first.
    const bool portMatches = entryPort.empty() || entryPort == port;

    // Comparing parsed values lets different spellings match, such as "::1" and "0:0:0:0:0:0:0:1".
    if (auto entryIp = parseIp(name)) {
      if (ip && *ip == *entryIp && portMatches) return true;
      continue;
    }
    if (ip) continue;  // a name never matches an address

    name = withoutTrailingDot(name);
    // Dropping the star leaves ".example.com", the form that covers subdomains only.
    if (name.starts_with("*.")) name.remove_prefix(1);
    const bool matchesItself = name[0] != '.';
    // The suffix always begins with a dot, so "example.com" matches itself and "a.example.com" but
    // not "badexample.com", while ".example.com" matches only names below it.
    const std::string suffix = matchesItself ? "." + std::string(name) : std::string(name);
    const bool matches = (host.size() > suffix.size() && host.ends_with(suffix)) ||
                         (matchesItself && host == suffix.substr(1));
    if (matches && portMatches) return true;
  }
  return false;
}

std::string defaultPort(const std::string& scheme) {
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  if (scheme.starts_with("socks")) return "1080";
  return "";
}

Proxy describe(std::string_view value) {
  std::string text(value);
  // A bare "proxy:3128" is read as an http proxy, since the authority parser requires a scheme.
  if (text.find("://") == std::string::npos) text = "http://" + text;
  std::optional<Authority> parts = parseAuthority(text);
  if (!parts) {
    // libcurl will say what is wrong with it; the name keeps no user-info.
    std::size_t at = text.rfind('@');
    return {text, at == std::string::npos ? text : text.substr(at + 1)};
  }
  std::string port = parts->port.empty() ? defaultPort(parts->scheme) : parts->port;
  std::string host = parts->bracketed ? "[" + parts->host + "]" : parts->host;
  std::string hostPort = port.empty() ? host : host + ":" + port;
  std::string url = parts->scheme + "://";
  if (!parts->userInfo.empty()) url += parts->userInfo + "@";
  url += hostPort;
  return {url, hostPort};
}

// The first non-empty value wins, upper case before lower case; a variable set to nothing counts
// as unset.
std::string variable(const char* upper, const char* lowerCase) {
  for (const char* name : {upper, lowerCase}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

// Values are copied into strings, so later changes to the environment do not affect the result. No
// other thread may modify the environment during the call.
ProxyEnvironment ProxyEnvironment::fromProcess() {
  return {variable("HTTPS_PROXY", "https_proxy"), variable("HTTP_PROXY", "http_proxy"),
          variable("ALL_PROXY", "all_proxy"), variable("NO_PROXY", "no_proxy")};
}

std::optional<Proxy> proxyFor(const ProxyEnvironment& environment, std::string_view url) {
  std::optional<Authority> target = parseAuthority(url);
  if (!target) return std::nullopt;
  const std::string* value = nullptr;
  if (target->scheme == "https") {
    value = &environment.httpsProxy;
  } else if (target->scheme == "http") {
    value = &environment.httpProxy;
  } else {
    return std::nullopt;
  }
  // The fallback applies only to http and https targets, as other schemes have already returned.
  if (value->empty()) value = &environment.allProxy;
  if (value->empty()) return std::nullopt;
  std::string host(withoutTrailingDot(lower(target->host)));
  std::string port = target->port.empty() ? defaultPort(target->scheme) : target->port;
  if (exempt(environment.noProxy, host, port)) return std::nullopt;
  return describe(*value);
}

}  // namespace korvane::api
