#include "common/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace korvane::json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8Length(std::string_view text) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto tail = [&](std::size_t i) { return i < text.size() && (at(i) & 0xC0) == 0x80; };
  unsigned char c = at(0);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return tail(1) ? 2 : 0;
  if (c < 0xF0) {
    if (text.size() < 3 || !tail(2)) return 0;
    unsigned char c1 = at(1);
    bool ok = c == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF)    // no overlong forms
              : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)  // no surrogates
                          : tail(1);
    return ok ? 3 : 0;
  }
  if (c > 0xF4 || text.size() < 4 || !tail(2) || !tail(3)) return 0;
  unsigned char c1 = at(1);
  bool ok = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF)    // no overlong forms
            : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)  // nothing above U+10FFFF
                        : tail(1);
  return ok ? 4 : 0;
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The four hex digits of a \u escape at text[at..at+4), or -1.
std::int32_t hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  std::int32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Decimal exponent of the leading significant digit of a valid literal that does not round to a
// finite non-zero double on its own: at or above 0 it overflowed, below it underflowed.
bool overflows(std::string_view literal) {
  std::size_t i = literal[0] == '-' ? 1 : 0;
  std::int64_t lead = 0;  // exponent of the first non-zero digit, before the explicit exponent
  bool found = false;
  std::int64_t intDigits = 0;
  for (; i < literal.size() && isDigit(literal[i]); ++i, ++intDigits) {
    if (!found && literal[i] != '0') found = true, lead = -intDigits;
  }
  if (found) lead += intDigits - 1;
  if (i < literal.size() && literal[i] == '.') {
    ++i;
    for (std::int64_t k = 1; i < literal.size() && isDigit(literal[i]); ++i, ++k) {
      if (!found && literal[i] != '0') found = true, lead = -k;
    }
  }
  std::int64_t exponent = 0;
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    bool negative = literal[i] == '-';
    if (literal[i] == '-' || literal[i] == '+') ++i;
    for (; i < literal.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return found && lead + exponent >= 0;
}

bool allValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8Length(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

class GenericReader {
 public:
  GenericReader(std::string_view text, const ReadRules& rules) : text_(text), rules_(rules) {}

  std::optional<Generic> read() {
    if (rules_.validUtf8Only && !allValidUtf8(text_)) return std::nullopt;
    Generic value;
    skipSpace();
    if (!readValue(value, 0)) return std::nullopt;
    skipSpace();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

  // The top-level object, each member handed to `visit` as it is read.
  bool readObject(detail::MemberVisit visit, void* context) {
    if (rules_.validUtf8Only && !allValidUtf8(text_)) return false;
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '{' || rules_.maxDepth < 1) return false;
    ++pos_;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return atEnd();
    }
    Generic inner;
    std::string name;
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return false;
      std::string_view view;
      std::size_t n = unquote(text_.substr(pos_), name, view);
      if (n == 0) return false;
      if (view.data() != name.data()) name.assign(view);
      pos_ += n;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return false;
      ++pos_;
      skipSpace();
      std::size_t start = pos_;
      if (!readValue(inner, 1)) return false;
      visit(context, name, text_.substr(start, pos_ - start));
      skipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '}') {
        ++pos_;
        return atEnd();
      }
      if (text_[pos_] != ',') return false;
      ++pos_;
    }
  }

 private:
  bool atEnd() {
    skipSpace();
    return pos_ == text_.size();
  }
  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // `depth`: how many arrays and objects are open around the value.
  bool readValue(Generic& into, int depth) {
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (rules_.scalarsNest && c != '[' && c != '{' && depth + 1 > rules_.maxDepth) return false;
    switch (c) {
      case 'n': into.kind = Generic::Kind::Null; return literal("null");
      case 't': into.kind = Generic::Kind::Boolean; into.boolean = true; return literal("true");
      case 'f': into.kind = Generic::Kind::Boolean; into.boolean = false; return literal("false");
      case '"': {
        std::string_view view;
        std::size_t n = unquote(text_.substr(pos_), into.string, view);
        if (n == 0) return false;
        if (view.data() != into.string.data()) into.string.assign(view);
        into.kind = Generic::Kind::String;
        pos_ += n;
        return true;
      }
      case '[':
      case '{': return readContainer(into, depth + 1);
      default: {
        std::size_t n = scanNumber(text_.substr(pos_));
        if (n == 0) return false;
        into.kind = Generic::Kind::Number;
        bool ok = !rules_.numbersFitDouble || parseNumber(text_.substr(pos_, n), into.number);
        pos_ += n;
        return ok;
      }
    }
  }

  bool readContainer(Generic& into, int depth) {
    if (depth > rules_.maxDepth) return false;
    bool isObject = text_[pos_] == '{';
    char close = isObject ? '}' : ']';
    into.kind = isObject ? Generic::Kind::Object : Generic::Kind::Array;
    into.elements = 0;
    ++pos_;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == close) {
      ++pos_;
      return true;
    }
    Generic inner;
    for (;;) {
      skipSpace();
      if (isObject) {
        if (pos_ >= text_.size() || text_[pos_] != '"' || !readValue(inner, depth)) return false;
        skipSpace();
        if (pos_ >= text_.size() || text_[pos_] != ':') return false;
        ++pos_;
        skipSpace();
      }
      if (!readValue(inner, depth)) return false;
      ++into.elements;
      skipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == close) {
        ++pos_;
        return true;
      }
      if (text_[pos_] != ',') return false;
      ++pos_;
    }
  }

  std::string_view text_;
  const ReadRules& rules_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string_view trimTrailingSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t scanNumber(std::string_view text) {
  std::size_t i = 0, n = text.size();
  if (i < n && text[i] == '-') ++i;
  if (i >= n || !isDigit(text[i])) return 0;
  if (text[i] == '0') {
    ++i;
  } else {
    while (i < n && isDigit(text[i])) ++i;
  }
  if (i < n && text[i] == '.') {
    ++i;
    if (i >= n || !isDigit(text[i])) return 0;
    while (i < n && isDigit(text[i])) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= n || !isDigit(text[i])) return 0;
    while (i < n && isDigit(text[i])) ++i;
  }
  return i;
}

bool parseNumber(std::string_view literal, double& out) {
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
  if (ec == std::errc::result_out_of_range) {
    if (overflows(literal)) return false;
    out = literal[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  return ec == std::errc() && end == literal.data() + literal.size();
}

NumberRead readNumber(std::string_view token, double& out) {
  // One pass checks the grammar and reads the digits as one integer w with a decimal exponent.
  // When w is at most 2^53 and the exponent within ±22, w and 10^|exponent| are both doubles
  // exactly, and one multiplication or division rounds their exact product or quotient
  // correctly. That covers the station's prices, amounts and time stamps; std::from_chars, which
  // here costs about 100 ns a number, settles the rest.
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t limit = std::uint64_t{1} << 53;
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || !isDigit(*p)) return NumberRead::Malformed;
  std::uint64_t w = 0;
  bool exact = true;  // w holds every digit so far and is at most 2^53
  auto digit = [&](char c) {
    w = w * 10 + static_cast<std::uint64_t>(c - '0');
    if (w > limit) exact = false;
  };
  if (*p == '0') {
    ++p;
  } else {
    for (; p < end && isDigit(*p) && exact; ++p) digit(*p);
    while (p < end && isDigit(*p)) ++p;
  }
  std::int64_t exponent = 0;
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return NumberRead::Malformed;
    for (; p < end && isDigit(*p) && exact; ++p, --exponent) digit(*p);
    while (p < end && isDigit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negativeExponent = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end || !isDigit(*p)) return NumberRead::Malformed;
    std::int64_t explicitExponent = 0;
    for (; p < end && isDigit(*p); ++p) {
      if (explicitExponent < 100000) explicitExponent = explicitExponent * 10 + (*p - '0');
    }
    exponent += negativeExponent ? -explicitExponent : explicitExponent;
  }
  if (p != end) return NumberRead::Malformed;
  if (exact && exponent >= -22 && exponent <= 22) {
    double value = static_cast<double>(w);
    value = exponent < 0 ? value / powers[-exponent] : value * powers[exponent];
    out = negative ? -value : value;
    return NumberRead::Ok;
  }
  return parseNumber(token, out) ? NumberRead::Ok : NumberRead::OutOfRange;
}

std::size_t unquote(std::string_view text, std::string& scratch, std::string_view& out) {
  // Fast path: plain ASCII up to the closing quote needs no copy.
  std::size_t i = 1;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    ++i;
  }
  if (i < text.size() && text[i] == '"') {
    out = text.substr(1, i - 1);
    return i + 1;
  }
  scratch.assign(text.data() + 1, i - 1);
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      out = scratch;
      return i + 1;
    }
    if (c < 0x20) return 0;
    if (c >= 0x80) {
      std::size_t n = utf8Length(text.substr(i));
      if (n == 0) {
        scratch.append(kReplacement);
        ++i;
      } else {
        scratch.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    if (c != '\\') {
      scratch.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return 0;
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case '"': case '\\': case '/': scratch.push_back(e); break;
      case 'b': scratch.push_back('\b'); break;
      case 'f': scratch.push_back('\f'); break;
      case 'n': scratch.push_back('\n'); break;
      case 'r': scratch.push_back('\r'); break;
      case 't': scratch.push_back('\t'); break;
      case 'u': {
        std::int32_t code = hex4(text, i);
        if (code < 0) return 0;
        i += 4;
        if (code >= 0xD800 && code <= 0xDFFF) {
          // Only a high surrogate followed at once by an escaped low one makes a pair; anything
          // else is replaced, and a following escape is read on its own.
          std::int32_t low = (code < 0xDC00 && i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u')
                                 ? hex4(text, i + 2) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          } else {
            code = 0xFFFD;
          }
        }
        appendUtf8(scratch, static_cast<std::uint32_t>(code));
        break;
      }
      default: return 0;
    }
  }
  return 0;
}

std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8Length(text.substr(i));
    if (n == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<Generic> readGeneric(std::string_view text) { return GenericReader(text, ReadRules{}).read(); }

namespace detail {
bool readObject(std::string_view text, const ReadRules& rules, MemberVisit visit, void* context) {
  return GenericReader(text, rules).readObject(visit, context);
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Writing

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text.substr(i));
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
    } else if (!isSpace(c)) {
      out.push_back(c);
    }
  }
}

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}

Writer::Writer(bool pretty, std::FILE* sink) : pretty_(pretty), sink_(sink) {
  if (sink_ != nullptr) out_.reserve(kBlock + 4096);
}

// Called before a value once a block has gathered (the test is inline, as it runs before every
// value): a value is at most a few hundred bytes unless it is a long string, so the block grows
// little past its size.
void Writer::spill() {
  if (sink_ == nullptr) return;
  if (std::fwrite(out_.data(), 1, out_.size(), sink_) != out_.size()) failed_ = true;
  out_.clear();
}

std::string Writer::take() {
  std::string text = std::move(out_);
  out_.clear();
  return text;
}

bool Writer::flush() {
  if (sink_ != nullptr && !out_.empty()) {
    if (std::fwrite(out_.data(), 1, out_.size(), sink_) != out_.size()) failed_ = true;
    out_.clear();
  }
  return !failed_;
}

void Writer::newline() {
  out_.push_back('\n');
  out_.append(2 * hasItems_.size(), ' ');
}

void Writer::beforeValue() {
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

void Writer::close(char bracket) {
  const bool hadItems = hasItems_.back() != 0;
  hasItems_.pop_back();
  if (pretty_ && hadItems) newline();
  out_.push_back(bracket);
}

Writer& Writer::beginObject() {
  beforeValue();
  out_.push_back('{');
  hasItems_.push_back(0);
  return *this;
}

Writer& Writer::endObject() {
  close('}');
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_.push_back('[');
  hasItems_.push_back(0);
  return *this;
}

Writer& Writer::endArray() {
  close(']');
  return *this;
}

Writer& Writer::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_.append(pretty_ ? ": " : ":");
  afterKey_ = true;
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_.append("null");
  return *this;
}

Writer& Writer::boolean(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  beforeValue();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, static_cast<std::size_t>(end - digits));
  return *this;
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

Writer& Writer::number(double value) {
  beforeValue();
  if (!std::isfinite(value)) {
    out_.append("null");
    return *this;
  }
  // One append of the finished text: appending it piece by piece cost more than making it.
  char text[32];
  char* end = writeFewDecimals(text, value);
  if (end == nullptr) end = std::to_chars(text, text + sizeof text, value).ptr;
  out_.append(text, static_cast<std::size_t>(end - text));
  return *this;
}

Writer& Writer::string(std::string_view text) {
  beforeValue();
  appendQuoted(out_, text);
  return *this;
}

Writer& Writer::raw(std::string_view json) {
  beforeValue();
  const std::size_t before = out_.size();
  appendMinified(out_, json);
  if (out_.size() == before) out_.append("null");
  return *this;
}

}  // namespace korvane::json
