#include "common/text.h"

#include <cstddef>

namespace korvane {
namespace {

bool isAsciiSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');  // \t \n \v \f \r
}

// Length of the white-space character at the start of `text`, or 0 when it starts with none.
std::size_t leadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(0);
  if (c < 0x80) return isAsciiSpace(c) ? 1 : 0;
  if (c == 0xC2 && text.size() >= 2) return (byte(1) == 0x85 || byte(1) == 0xA0) ? 2 : 0;
  if (text.size() < 3) return 0;
  unsigned char c1 = byte(1), c2 = byte(2);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
  if (c == 0xE2 && c1 == 0x80) {
    bool space = c2 <= 0x8A ? c2 >= 0x80                     // U+2000–U+200A
                            : (c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF);  // U+2028, U+2029, U+202F
    return space ? 3 : 0;
  }
  if (c == 0xE2 && c1 == 0x81) return c2 == 0x9F ? 3 : 0;   // U+205F
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

// Length of the white-space character at the end of `text`, or 0. A white-space character's last
// byte is either ASCII or a continuation byte whose lead byte fixes the whole sequence, so
// matching the longest possible sequence from its start is exact.
std::size_t trailingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(static_cast<unsigned char>(text.back()))) return 1;
  for (std::size_t n : {std::size_t{2}, std::size_t{3}}) {
    if (text.size() >= n && leadingSpace(text.substr(text.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

bool equalsIgnoringCase(std::string_view text, std::string_view word, CaseRule rule) {
  std::size_t t = 0;
  for (const char want : word) {
    if (t == text.size()) return false;
    if (static_cast<unsigned char>(text[t]) < 0x80) {
      if (asciiLower(text[t]) != want) return false;
      ++t;
    } else if (want == 's' && rule == CaseRule::Fold && text.substr(t, 2) == "\xC5\xBF") {
      t += 2;
    } else if (want == 'k' && text.substr(t, 3) == "\xE2\x84\xAA") {
      t += 3;
    } else {
      return false;
    }
  }
  return t == text.size();
}

}  // namespace korvane
