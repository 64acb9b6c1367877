#include "common/format.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace korvane {

std::string cformat(const char* format, ...) {
  char small[128];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

namespace {

// Significant digits and decimal exponent of x (x finite, not zero), shortest round-trip or
// rounded to `precision` digits, with trailing zeros removed.
struct Digits {
  char d[32];
  int n = 0;    // number of digits
  int exp = 0;  // x = 0.d1d2d3... × 10^(exp+1), i.e. exp is the exponent of the first digit
};

Digits digitsOf(double x, int precision) {
  char buf[64];
  auto res = precision < 0
                 ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific)
                 : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
  Digits out;
  const char* p = buf;
  if (*p == '-') ++p;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') out.d[out.n++] = *p;
  // to_chars does not terminate the text: parse the exponent within its bounds.
  if (p < res.ptr) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, res.ptr, out.exp);
  }
  while (out.n > 1 && out.d[out.n - 1] == '0') --out.n;
  return out;
}

std::string formatG(double x, int precision) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  std::string out;
  if (std::signbit(x)) out += '-';
  if (x == 0) return out + "0";
  Digits g = digitsOf(std::fabs(x), precision);
  if (g.exp < -4 || g.exp >= 6) {
    out += g.d[0];
    if (g.n > 1) {
      out += '.';
      out.append(g.d + 1, static_cast<std::size_t>(g.n - 1));
    }
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", g.exp < 0 ? '-' : '+', std::abs(g.exp));
    return out + e;
  }
  if (g.exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-g.exp - 1), '0');
    out.append(g.d, static_cast<std::size_t>(g.n));
    return out;
  }
  const int whole = g.exp + 1;
  for (int i = 0; i < whole; ++i) out += i < g.n ? g.d[i] : '0';
  if (g.n > whole) {
    out += '.';
    out.append(g.d + whole, static_cast<std::size_t>(g.n - whole));
  }
  return out;
}

}  // namespace

std::string fmtShortestG(double x) { return formatG(x, -1); }
std::string fmtG6(double x) { return formatG(x, 6); }

double pct(double x) { return x > 0 && x <= 1 ? x * 100 : x; }

std::string fmtAge(double seconds) {
  if (seconds < 0 || std::isnan(seconds)) seconds = 0;
  // Ages beyond the 64-bit count (2^63 s) saturate; feeds never come near them.
  constexpr double limit = 9223372036854775807.0;
  const std::int64_t a = seconds >= limit ? std::numeric_limits<std::int64_t>::max()
                                          : static_cast<std::int64_t>(seconds);
  const auto d = [](std::int64_t v) { return static_cast<long long>(v); };
  if (a < 60) return cformat("%llds", d(a));
  if (a < 3600) return cformat("%lldm", d(a / 60));
  if (a > 86399) return cformat("%lldd", d(a / 86400));
  const std::int64_t h = a / 3600;
  return cformat("%lldh%02lldm", d(h), d((a - h * 3600) / 60));
}

}  // namespace korvane
