#include "json_writer.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvane::inspect {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are rejected).
std::size_t utf8SequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(text.substr(i));
      if (length == 0) {
        out.append("\\ufffd");
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void appendMinified(std::string& out, std::string_view json) {
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      out.push_back(c);
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out.push_back(c);
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out.push_back(c);
    }
  }
}

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}

JsonWriter::JsonWriter(bool pretty, std::FILE* sink) : pretty_(pretty), sink_(sink) {
  if (sink_ != nullptr) out_.reserve(kBlock + 4096);
}

// Called before a value once a block has gathered (the test is inline, as it runs before every
// value): a value is at most a few hundred bytes unless it is a long string, so the block grows
// little past its size.
void JsonWriter::spill() {
  if (sink_ == nullptr) return;
  if (std::fwrite(out_.data(), 1, out_.size(), sink_) != out_.size()) failed_ = true;
  out_.clear();
}

bool JsonWriter::flush() {
  if (sink_ != nullptr && !out_.empty()) {
    if (std::fwrite(out_.data(), 1, out_.size(), sink_) != out_.size()) failed_ = true;
    out_.clear();
  }
  return !failed_;
}

void JsonWriter::newline() {
  out_.push_back('\n');
  out_.append(2 * hasItems_.size(), ' ');
}

void JsonWriter::beforeValue() {
  if (out_.size() >= kBlock) spill();
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasItems_.empty()) return;
  if (hasItems_.back() != 0) out_.push_back(',');
  hasItems_.back() = 1;
  if (pretty_) newline();
}

void JsonWriter::close(char bracket) {
  const bool hadItems = hasItems_.back() != 0;
  hasItems_.pop_back();
  if (pretty_ && hadItems) newline();
  out_.push_back(bracket);
}

void JsonWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  hasItems_.push_back(0);
}

void JsonWriter::endObject() { close('}'); }

void JsonWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  hasItems_.push_back(0);
}

void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_.append(pretty_ ? ": " : ":");
  afterKey_ = true;
}

void JsonWriter::null() {
  beforeValue();
  out_.append("null");
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
}

void JsonWriter::integer(std::int64_t value) {
  beforeValue();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, static_cast<std::size_t>(end - digits));
}

namespace {

// The station's numbers are nearly all whole (time stamps, counts) or have a few decimals
// (prices, equity). For such a value the shortest text that reads back as it is the decimal
// m·10^-d with the fewest decimals d, and integer arithmetic finds it; the general search for the
// shortest digits (std::to_chars) took a quarter of the inspector's time on the 8 MiB document.
// Writes exactly what std::to_chars writes (at most 24 characters) at `at` and returns its end, or
// writes nothing and returns null when the value is not such a number or its scientific form
// would be the shorter one.
char* writeFewDecimals(char* at, double value) {
  if (value == 0) return nullptr;  // keeps the sign of -0 to the general path
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return nullptr;
  std::int64_t scale = 1;
  for (int decimals = 0; decimals <= 4; ++decimals, scale *= 10) {
    // Below 2^50 a unit of the last decimal is over four times the value's spacing, so no other
    // decimal of as many digits reads back as the same value: this one is the shortest. There,
    // adding one half is exact, so truncating rounds to the nearest integer.
    const double scaled = magnitude * static_cast<double>(scale);
    if (scaled >= 1125899906842624.0) return nullptr;
    const auto m = static_cast<std::int64_t>(scaled + 0.5);
    // Both sides correctly rounded from the same exact quotient: equal exactly when the decimal
    // m·10^-d reads back as the value.
    if (static_cast<double>(m) / static_cast<double>(scale) != magnitude) continue;

    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, m).ptr;
    auto count = static_cast<int>(end - digits);
    // Fixed form: the integer part (at least "0"), then the point and `decimals` digits.
    const int integerDigits = std::max(1, count - decimals);
    const int fixedLength = integerDigits + (decimals > 0 ? 1 + decimals : 0);
    // Scientific form: the significant digits (no leading or trailing zeros) as d.ddd, then
    // "e" with a sign and at least two exponent digits.
    int significant = count;
    while (significant > 1 && digits[significant - 1] == '0') --significant;
    const int exponent = count - 1 - decimals;
    const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientificLength = significant + (significant > 1 ? 1 : 0) + 2 + exponentDigits;
    if (scientificLength < fixedLength) return nullptr;

    if (value < 0) *at++ = '-';
    if (count <= decimals) {
      *at++ = '0';
      *at++ = '.';
      at = std::fill_n(at, decimals - count, '0');
      return std::copy(digits, end, at);
    }
    at = std::copy(digits, end - decimals, at);
    if (decimals > 0) {
      *at++ = '.';
      at = std::copy(end - decimals, end, at);
    }
    return at;
  }
  return nullptr;
}

}  // namespace

void JsonWriter::number(double value) {
  beforeValue();
  if (!std::isfinite(value)) {
    out_.append("null");
    return;
  }
  // One append of the finished text: appending it piece by piece cost more than making it.
  char text[32];
  char* end = writeFewDecimals(text, value);
  if (end == nullptr) end = std::to_chars(text, text + sizeof text, value).ptr;
  out_.append(text, static_cast<std::size_t>(end - text));
}

void JsonWriter::string(std::string_view text) {
  beforeValue();
  appendQuoted(out_, text);
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  const std::size_t before = out_.size();
  appendMinified(out_, json);
  if (out_.size() == before) out_.append("null");
}

}  // namespace korvane::inspect
