// Differential check of the document decoders against a reference written apart from them.
//
// A seeded generator takes the fixture documents and mutates them (type swaps, duplicate and
// case-folded keys, odd numbers, escapes and surrogates, invalid UTF-8, truncation, stray tokens,
// deep nesting); every document goes to decodeOps and decodePaper, through both entry points, and
// to the reference: a plain recursive-descent parser to a tree (no simdjson, nothing of the
// decoder or of common/json) and the lenient mapping into the same records. Both must accept or
// both refuse, and when both accept every member must be equal (doubles bit for bit, raw texts
// byte for byte). A disagreement is shrunk to a minimal document and printed with its seed.
//
// The reference keeps the decoder's two deliberate limits, as the decoder documents them:
// invalid UTF-8 is replaced (each byte that starts no valid sequence becomes U+FFFD) before
// anything else, and nesting deeper than 1024 levels is refused.
//
//   korvane_decode_differential [--seed N] [--count N] [--only INDEX] [--fixtures DIR]
//
// Exit status 0 when there was no disagreement, 1 otherwise, 2 on a usage error.
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/decode.h"
#include "api/records.h"

namespace {

using namespace korvane::api;

// Counts containers, the outermost being 1: with 1024 open brackets a document is still read, and
// the 1025th refuses it. The generator uses the same number to aim its nesting just below and just
// above this edge.
constexpr int kDepthBound = 1024;

// ---------------------------------------------------------------------------------------------
// Reference: UTF-8 repair

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  // Past the end this yields 0, which is no continuation byte, so a sequence cut off by the end of
  // the text gets length 0 and no index goes out of bounds.
  auto byte = [&](std::size_t k) -> unsigned { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  auto cont = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u && k < text.size(); };
  unsigned b = byte(i);
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII. With them gone,
  // a two-byte sequence needs no check of its decoded value.
  if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    std::uint32_t code = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    // Three bytes can spell a value that fits in two, or a surrogate, and UTF-8 allows neither. ED
    // A0 80 decodes to 0xD800, so it counts as no sequence at all.
    return code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) ? 0 : 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    std::uint32_t code = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                         (byte(i + 3) & 0x3Fu);
    // The lower limit drops overlong forms, the upper one what lies beyond Unicode: F4 90 80 80
    // gives 0x110000 and is refused although each byte looks right by itself.
    return code < 0x10000 || code > 0x10FFFF ? 0 : 4;
  }
  return 0;
}

// After a bad byte the scan moves on by one byte only, so ED A0 80 becomes three U+FFFD, nine
// bytes in all. Valid text comes back unchanged, and shrink, mutate and main rely on that: they
// compare the result with the input to learn whether it was valid UTF-8.
std::string repaired(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sequenceLength(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Expects a code up to 0x10FFFF that is no surrogate; Parser::string replaces lone surrogates
// before calling. For 0xE9 the second branch writes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void putUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// ---------------------------------------------------------------------------------------------
// Reference: the parser

struct Node {
  // A Number node keeps no converted value, only its span. Conversion waits until the mapping asks
  // for it, because a number too large for a double matters only where a member reads it.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  std::string text;  // a string's decoded text
  // Offsets count from the start of the text given to the parser. They are meaningful only against
  // that same text, so whoever slices with them must hold the identical string, repaired or not.
  std::size_t begin = 0, end = 0;  // the value's bytes in the parsed text
  // Document order is kept and so are repeated keys, since the mapping applies members one after
  // another and its result depends on that order.
  std::vector<std::pair<std::string, Node>> members;
  std::vector<Node> elements;
  std::size_t keyBegin = 0;  // for a member's value: where its key's quote is
  int depth = 0;             // containers around the value, the value itself not counted
};

// Recursive descent over one cursor, i_. Each method starts at the cursor and leaves it behind
// what it read; when one returns false the whole parse is given up, so the cursor is not put back.
// The text is only viewed and must outlive the parser, and document() does not rewind, so a parser
// serves for one call.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Empty or blank input fails in value(), which finds nothing to read. Anything but white space
  // after the root value refuses the document, which is how "{} {}" and "nulll" are turned away.
  std::optional<Node> document() {
    Node root;
    space();
    if (!value(root, 0)) return std::nullopt;
    space();
    if (i_ != s_.size()) return std::nullopt;
    return root;
  }

 private:
  // Just the four characters JSON allows. A form feed, a no-break space or a byte order mark stays
  // where it is and makes the next step fail.
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // substr stops at the end of the text, so a truncated "nul" compares unequal. What follows the
  // word is not looked at here: the caller then expects a comma, a closing bracket or the end.
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // True only when at least one digit was read, which is what refuses "1." and "1e+".
  bool digits() {
    std::size_t start = i_;
    while (i_ < s_.size() && digit(s_[i_])) ++i_;
    return i_ > start;
  }

  // The caller must have skipped white space, because the span begins right at the cursor and raw
  // texts are cut from it. A container gets depth + 1, its own level, while the node records the
  // number of containers around it.
  bool value(Node& node, int depth) {
    node.begin = i_;
    node.depth = depth;
    if (i_ >= s_.size()) return false;
    bool ok = false;
    switch (s_[i_]) {
      case 'n': node.kind = Node::Null; ok = word("null"); break;
      case 't': node.kind = Node::Bool; node.boolean = true; ok = word("true"); break;
      case 'f': node.kind = Node::Bool; ok = word("false"); break;
      case '"': node.kind = Node::String; ok = string(node.text); break;
      case '[': ok = array(node, depth + 1); break;
      case '{': ok = object(node, depth + 1); break;
      // Every other first byte is tried as a number. number() demands a digit, after a minus sign
      // at most, so a stray letter or a closing bracket is refused there.
      default: node.kind = Node::Number; ok = number(); break;
    }
    node.end = i_;
    return ok;
  }

  bool number() {
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !digit(s_[i_])) return false;
    // A leading zero ends the integer part. In "01" the cursor stops before the 1, and the caller
    // refuses it as neither separator nor end.
    if (s_[i_] == '0') {
      ++i_;
    } else {
      digits();
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    return true;
  }

  // The cursor moves only after four good digits, and -1 stands for failure, a value no four
  // digits can produce.
  int hex4() {
    if (i_ + 4 > s_.size()) return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_ + k];
      int d = digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    i_ += 4;
    return v;
  }

  // The cursor must be on the opening quote. Bytes from 0x20 up are copied as they are, multi-byte
  // UTF-8 and 0x7F included; the text was repaired beforehand, so there is no check of UTF-8 here.
  bool string(std::string& out) {
    ++i_;  // the opening quote
    out.clear();
    while (i_ < s_.size()) {
      // Taken as unsigned so that bytes from 0x80 up do not turn negative on platforms with signed
      // char and get refused as control characters.
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      // JSON wants control characters escaped, so a raw newline or 0x01 inside the quotes refuses
      // the document.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      if (++i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          int code = hex4();
          if (code < 0) return false;
          if (code >= 0xD800 && code <= 0xDFFF) {
            // A pair is a high surrogate escape followed at once by a low one; anything else is
            // U+FFFD, and what follows is read on its own.
            std::size_t save = i_;
            int low = -1;
            // Only a high surrogate, up to 0xDBFF, may open a pair. A low one that comes first is
            // replaced at once.
            if (code <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
              i_ += 2;
              low = hex4();
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              i_ = save;
              code = 0xFFFD;
            }
          }
          putUtf8(out, static_cast<std::uint32_t>(code));
          break;
        }
        default: return false;
      }
    }
    // The text ended before a closing quote.
    return false;
  }

  bool array(Node& node, int depth) {
    node.kind = Node::Array;
    // Tested before going deeper, so the bound also limits the recursion of this parser and of the
    // functions that walk its tree.
    if (depth > kDepthBound) return false;
    ++i_;
    space();
    // The empty array is settled before the loop. Inside the loop a value must follow each comma,
    // so "[1,]" is refused when value() meets the bracket.
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      space();
      // The element is parsed in place. The reference to back() stays good because the nested call
      // grows only the vectors inside that element, not this one.
      node.elements.emplace_back();
      if (!value(node.elements.back(), depth)) return false;
      space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ']') {
        ++i_;
        return true;
      }
      if (s_[i_++] != ',') return false;
    }
  }

  bool object(Node& node, int depth) {
    node.kind = Node::Object;
    if (depth > kDepthBound) return false;
    ++i_;
    space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      space();
      // Also what refuses "{,}" and a closing brace right after a comma: only a quote may start a
      // member.
      if (i_ >= s_.size() || s_[i_] != '"') return false;
      std::size_t keyBegin = i_;
      std::string key;
      if (!string(key)) return false;
      space();
      if (i_ >= s_.size() || s_[i_++] != ':') return false;
      space();
      node.members.emplace_back(std::move(key), Node{});
      // In {"t":1} the key begins at 1, the value at 5 and ends at 6. Cutting from keyBegin to end
      // therefore takes key, colon and value together.
      node.members.back().second.keyBegin = keyBegin;
      if (!value(node.members.back().second, depth)) return false;
      space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '}') {
        ++i_;
        return true;
      }
      if (s_[i_++] != ',') return false;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Reference: the lenient mapping

// strtod, correctly rounded by the C library: nullopt when the value overflows a double.
std::optional<double> toDouble(const std::string& literal) {
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would otherwise be
  // taken for this number's.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(literal.c_str(), &end);
  // Underflow can report ERANGE too, so infinity is required as well: 1e400 is refused, while
  // 1e-400 is accepted as a zero.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

// Whether a dynamically typed reading of the value succeeds: every number in it fits a double.
bool genericReadable(const Node& node, std::string_view text) {
  // Once the text has parsed, the size of a number is the one thing that can still fail. A single
  // 1e400 at any depth makes the whole value unreadable, which flag() and count() turn into false
  // and 0 instead of a refusal.
  switch (node.kind) {
    case Node::Number: return toDouble(std::string(text.substr(node.begin, node.end - node.begin))).has_value();
    case Node::Array:
      for (const Node& e : node.elements) {
        if (!genericReadable(e, text)) return false;
      }
      return true;
    case Node::Object:
      for (const auto& m : node.members) {
        if (!genericReadable(m.second, text)) return false;
      }
      return true;
    default: return true;
  }
}

// Unicode white space, as a flag's text is trimmed of it.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  static constexpr std::string_view spaces[] = {
      " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view sp : spaces) {
    // The result is the character's length in bytes, 0 for no white space, so callers can step
    // over it whole. A character cut short by the end of s does not match.
    if (s.substr(i, sp.size()) == sp) return sp.size();
  }
  // U+2000 to U+200A
  if (s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size() && static_cast<unsigned char>(s[i + 2]) >= 0x80 &&
      static_cast<unsigned char>(s[i + 2]) <= 0x8A) {
    return 3;
  }
  return 0;
}

std::string trimmedLower(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t n = spaceAt(s, b);
    if (n == 0) break;
    b += n;
  }
  std::size_t e = s.size();
  // From the end it is not known where the last character starts, so one, two and three bytes back
  // are tried, and the match must reach exactly to e. For "yes" followed by C2 A0, e is 5; one
  // back is a lone A0 and fails, two back matches, and e becomes 3.
  for (bool again = true; again && e > b;) {
    again = false;
    // The limit e - b keeps the trimming from running back into what was already cut at the front,
    // as with a text of nothing but spaces.
    for (std::size_t back = 1; back <= 3 && back <= e - b; ++back) {
      if (spaceAt(s.substr(0, e), e - back) == back) {
        e -= back;
        again = true;
        break;
      }
    }
  }
  // Only ASCII letters matter: no other letter lowers into "true", "yes" or "on".
  std::string out(s.substr(b, e - b));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Writes a parsed tree into the records, changing them in place and in document order, so a
// repeated key acts on what the earlier one left. A false from any method refuses the whole
// document; the half-filled record is then not used. text_ must be the very text the tree was
// parsed from, and must outlive this object.
class Reference {
 public:
  explicit Reference(std::string_view text) : text_(text) {}

  std::string_view raw(const Node& n) const { return text_.substr(n.begin, n.end - n.begin); }

  // null succeeds and leaves the old number alone, so {"t":5,"t":null} keeps 5. A wrong kind or a
  // number that overflows a double refuses the document.
  bool number(const Node& n, double& out) const {
    if (n.kind == Node::Null) return true;
    if (n.kind != Node::Number) return false;
    std::optional<double> v = toDouble(std::string(raw(n)));
    if (!v) return false;
    out = *v;
    return true;
  }
  // Same rules as number(): null keeps the earlier text, and any kind but a string is refused.
  bool string(const Node& n, std::string& out) const {
    if (n.kind == Node::Null) return true;
    if (n.kind != Node::String) return false;
    out = n.text;
    return true;
  }
  // Takes any kind of value as it is written, so null is stored as the four letters, strings keep
  // their quotes, and inner white space stays. The bytes come from the repaired text.
  bool rawText(const Node& n, std::string& out) const {
    out = std::string(raw(n));
    return true;
  }
  bool flag(const Node& n, FlexBool& out) const {
    // Reset first, so null or an unknown word turns an earlier true into false. This differs from
    // number() and string(), where null changes nothing. No value refuses the document here.
    out.value = false;
    if (!genericReadable(n, text_)) return true;
    switch (n.kind) {
      case Node::String: {
        // Words and numbers follow different rules: the string " On " trims and lowers to "on" and
        // is true, the string "2" is false, but the bare number 2 is true.
        std::string w = trimmedLower(n.text);
        out.value = w == "true" || w == "1" || w == "yes" || w == "on";
        break;
      }
      case Node::Bool: out.value = n.boolean; break;
      // The dereference relies on the genericReadable check above, which proved that this number
      // fits. 1e-400 reads as zero and so gives false.
      case Node::Number: out.value = *toDouble(std::string(raw(n))) != 0; break;
      default: break;
    }
    return true;
  }
  // An array counts its elements and a number is cut toward zero: [1,2,3] gives 3, 12.9 gives 12
  // and -3.5 gives -3. Everything else, null included, gives 0, and nothing is refused.
  bool count(const Node& n, FlexCount& out) const {
    out.value = 0;
    if (!genericReadable(n, text_)) return true;
    if (n.kind == Node::Array) {
      out.value = static_cast<std::int64_t>(n.elements.size());
    } else if (n.kind == Node::Number) {
      double v = std::trunc(*toDouble(std::string(raw(n))));
      // As a double this literal is 2^63, one more than the largest int64. The comparison
      // therefore has to include equality, since converting 2^63 itself would be undefined
      // behaviour.
      if (v >= 9223372036854775807.0) {
        out.value = INT64_MAX;
      } else if (v <= -9223372036854775808.0) {
        out.value = INT64_MIN;
      } else {
        out.value = static_cast<std::int64_t>(v);
      }
    }
    return true;
  }

  template <class T>
  bool record(const Node& n, T& out) const {
    // null leaves the record as it stands. Otherwise the fill overload for T handles each member
    // in turn and the first failure stops it. An unknown key returns true without a look at its
    // value, so even 1e400 under it does not refuse the document.
    if (n.kind == Node::Null) return true;
    if (n.kind != Node::Object) return false;
    for (const auto& [key, value] : n.members) {
      if (!fill(key, value, out)) return false;
    }
    return true;
  }
  template <class T>
  bool optional(const Node& n, std::optional<T>& out) const {
    // Here null removes what an earlier key had set, unlike in record().
    if (n.kind == Node::Null) {
      out.reset();
      return true;
    }
    if (n.kind != Node::Object) return false;
    // Created only when absent, so a repeated key merges:
    // {"local":{"host":"a"},"local":{"version":"b"}} ends up with both members set.
    if (!out) out.emplace();
    return record(n, *out);
  }
  template <class T, class F>
  bool list(const Node& n, std::vector<T>& out, F element) const {
    // null empties the list, and any kind other than an array is refused.
    if (n.kind == Node::Null) {
      out.clear();
      return true;
    }
    if (n.kind != Node::Array) return false;
    for (std::size_t i = 0; i < n.elements.size(); ++i) {
      // Slots left by an earlier array are written over, not renewed. A first
      // [{"symbol":"A","lev":2}] and then [{"lev":3}] leave one element with symbol A and lev 3.
      if (i >= out.size()) out.emplace_back();
      if (!element(n.elements[i], out[i])) return false;
    }
    // Elements of a longer earlier array are dropped here. This must come after the loop, which
    // still wants to reuse the slots in range.
    out.resize(n.elements.size());
    return true;
  }
  template <class T>
  bool map(const Node& n, std::map<std::string, T>& out) const {
    if (n.kind == Node::Null) {
      out.clear();
      return true;
    }
    if (n.kind != Node::Object) return false;
    for (const auto& [key, value] : n.members) {
      // Each entry starts from a fresh T, so a repeated key inside the map replaces the old entry
      // where optional() would merge. Entries under other keys from an earlier object remain, and
      // a null value stores an entry with default members.
      T entry{};
      if (!record(value, entry)) return false;
      out[key] = std::move(entry);
    }
    return true;
  }
  bool point(const Node& n, EquityPoint& out) const {
    if (n.kind == Node::Null) return true;
    if (n.kind != Node::Array) return false;
    // Reads exactly two numbers. [5] sets the second to 0, [null,4] leaves the first as it was,
    // and in [1,2,3] the third is not looked at, whatever its kind.
    for (std::size_t i = 0; i < 2; ++i) {
      if (i >= n.elements.size()) {
        out[i] = 0;
      } else if (!number(n.elements[i], out[i])) {
        return false;
      }
    }
    return true;
  }

  // Which of `names` the key fills: exactly, else with letter case folded (ASCII letters, and
  // U+017F and U+212A, which fold onto s and k).
  template <std::size_t N>
  static int match(const std::string& key, const char* const (&names)[N]) {
    // Returns an index into names, which the fill overloads use as their case number, or -1 for no
    // match. Only the key is folded, so the names themselves must be in lower case.
    for (std::size_t i = 0; i < N; ++i) {
      if (key == names[i]) return static_cast<int>(i);
    }
    std::string folded;
    for (std::size_t i = 0; i < key.size();) {
      // compare stops at the end of the key, so a key that ends in the middle of such a sequence
      // is copied byte by byte. These two characters take several bytes, hence the separate steps
      // of 2 and 3.
      if (key.compare(i, 2, "\xC5\xBF") == 0) {
        folded += 's';
        i += 2;
      } else if (key.compare(i, 3, "\xE2\x84\xAA") == 0) {
        folded += 'k';
        i += 3;
      } else {
        char c = key[i++];
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (folded == names[i]) return static_cast<int>(i);
    }
    return -1;
  }

  // The overloads of fill and the generic record, optional, list and map call each other, and so
  // walk the nested records. In each of them a case number is the position of the wire name in
  // names, so a name put in the middle shifts all the cases after it.
  bool fill(const std::string& key, const Node& v, OpsData& o) const {
    static const char* const names[] = {"t", "local", "peer"};
    switch (match(key, names)) {
      case 0: return number(v, o.T);
      case 1: return optional(v, o.Local);
      case 2: return optional(v, o.Peer);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, OpsSide& o) const {
    static const char* const names[] = {"host", "version", "runtime", "engine", "watchdog", "f2b", "disk_pct", "fresh"};
    switch (match(key, names)) {
      case 0: return string(v, o.Host);
      case 1: return string(v, o.Version);
      case 2: return string(v, o.Runtime);
      case 3: return optional(v, o.Engine);
      case 4: return optional(v, o.Watchdog);
      case 5: return optional(v, o.F2b);
      case 6: return number(v, o.DiskPct);
      case 7: return optional(v, o.Fresh);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, Engine& o) const {
    static const char* const names[] = {"equity", "upnl", "drawdown_pct", "n_trades", "win_rate", "positions", "auto", "halted"};
    switch (match(key, names)) {
      case 0: return number(v, o.Equity);
      case 1: return number(v, o.Upnl);
      case 2: return number(v, o.DrawdownPct);
      case 3: return count(v, o.NTrades);
      case 4: return number(v, o.WinRate);
      case 5: return count(v, o.Positions);
      case 6: return flag(v, o.Auto);
      case 7: return flag(v, o.Halted);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, Watchdog& o) const {
    static const char* const names[] = {"t", "api_ok", "actions"};
    switch (match(key, names)) {
      case 0: return number(v, o.T);
      case 1:
        // null has to be handled before flag(), which would turn it into a present false. A value
        // such as "maybe" does give a present false, so three states can be told apart.
        if (v.kind == Node::Null) {
          o.APIOK.reset();
          return true;
        }
        if (!o.APIOK) o.APIOK.emplace();
        return flag(v, *o.APIOK);
      // Elements are kept as raw JSON of any kind: ["a",1] gives one text of three bytes with its
      // quotes, and the text 1.
      case 2: return list(v, o.Actions, [&](const Node& e, std::string& s) { return rawText(e, s); });
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, F2BStats& o) const {
    static const char* const names[] = {"total"};
    // An unknown key makes the left side true and is ignored; only a match reaches count().
    return match(key, names) != 0 || count(v, o.Total);
  }
  bool fill(const std::string& key, const Node& v, Freshness& o) const {
    static const char* const names[] = {"news_age_s", "snapshot_age_s"};
    switch (match(key, names)) {
      case 0: return number(v, o.NewsAgeS);
      case 1: return number(v, o.SnapshotAgeS);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, PaperState& o) const {
    static const char* const names[] = {"account", "positions", "stats", "engine", "equity_curve"};
    switch (match(key, names)) {
      case 0: return record(v, o.Account);
      // Elements go through record(), so a null element keeps the position already in that slot,
      // or leaves a new one with its defaults.
      case 1: return list(v, o.Positions, [&](const Node& e, Position& p) { return record(e, p); });
      case 2: return record(v, o.Stats);
      case 3: return record(v, o.Engine);
      case 4: return list(v, o.EquityCurve, [&](const Node& e, EquityPoint& p) { return point(e, p); });
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, PaperAccount& o) const {
    static const char* const names[] = {"equity", "upnl", "realized"};
    switch (match(key, names)) {
      case 0: return number(v, o.Equity);
      case 1: return number(v, o.Upnl);
      case 2: return number(v, o.Realized);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, Position& o) const {
    static const char* const names[] = {"id", "symbol", "side", "mode", "entry", "sl", "tp", "lev", "margin", "upnl"};
    switch (match(key, names)) {
      // Number or string, the id is kept as written, so 7 and "7" remain different texts.
      case 0: return rawText(v, o.ID);
      case 1: return string(v, o.Symbol);
      case 2: return string(v, o.Side);
      case 3: return string(v, o.Mode);
      case 4: return number(v, o.Entry);
      case 5: return number(v, o.SL);
      case 6: return number(v, o.TP);
      case 7: return number(v, o.Lev);
      case 8: return number(v, o.Margin);
      case 9: return number(v, o.Upnl);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, PaperStats& o) const {
    static const char* const names[] = {"n_trades", "win_rate"};
    switch (match(key, names)) {
      case 0: return count(v, o.NTrades);
      case 1: return number(v, o.WinRate);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, PaperEngine& o) const {
    static const char* const names[] = {"strategy_version", "next_levs"};
    switch (match(key, names)) {
      case 0: return string(v, o.StrategyVersion);
      // Keys of this map are data: they are stored as spelled, without the case folding that
      // member names get.
      case 1: return map(v, o.NextLevs);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, NextLevel& o) const {
    static const char* const names[] = {"direction", "gate_reason", "trend_pass", "funding_entry_pass",
                                        "quality_entry_pass", "funding_rate", "funding_side_max", "quality_gate"};
    switch (match(key, names)) {
      case 0: return string(v, o.Direction);
      case 1: return string(v, o.GateReason);
      case 2: return flag(v, o.TrendPass);
      case 3: return flag(v, o.FundingPass);
      case 4: return flag(v, o.QualityPass);
      case 5: return number(v, o.FundingRate);
      case 6: return number(v, o.FundingSideMax);
      // A plain member, not an optional: null leaves it unchanged, and a repeated object adds to
      // its map.
      case 7: return record(v, o.QualityGate);
      default: return true;
    }
  }
  bool fill(const std::string& key, const Node& v, QualityGateInfo& o) const {
    static const char* const names[] = {"by_direction"};
    return match(key, names) != 0 || map(v, o.ByDirection);
  }
  bool fill(const std::string& key, const Node& v, DirectionQuality& o) const {
    static const char* const names[] = {"n", "hit_rate", "avg_edge_pct"};
    switch (match(key, names)) {
      case 0: return count(v, o.N);
      case 1: return number(v, o.HitRate);
      case 2: return number(v, o.AvgEdgePct);
      default: return true;
    }
  }

 private:
  std::string_view text_;
};

// Decodes the whole document: a top-level object or null, nothing else.
template <class T>
bool referenceDecode(std::string_view input, T& out) {
  // Parser and Reference must both work on this one repaired string. A replaced byte grows from
  // one to three, so offsets taken here would point elsewhere in the raw input.
  std::string text = repaired(input);
  std::optional<Node> root = Parser(text).document();
  if (!root) return false;
  // A top-level null is accepted and leaves out as the caller passed it in.
  if (root->kind == Node::Null) return true;
  if (root->kind != Node::Object) return false;
  return Reference(text).record(*root, out);
}

// ---------------------------------------------------------------------------------------------
// Comparison: the first member that differs, by path, or empty

class Compare {
 public:
  // Holds just the earliest difference; note() ignores later ones, so the order in which same()
  // visits members decides which is reported.
  std::string first;

  void number(const std::string& path, double a, double b) {
    // Bits are compared because == would treat -0.0 and 0.0 as equal and a NaN as unequal to
    // itself.
    if (std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b)) {
      char text[128];
      // Seventeen significant digits are enough to tell any two different finite doubles apart in
      // the report.
      std::snprintf(text, sizeof text, "%.17g vs %.17g", a, b);
      note(path, text);
    }
  }
  void text(const std::string& path, const std::string& a, const std::string& b) {
    if (a != b) note(path, "\"" + a + "\" vs \"" + b + "\"");
  }
  void integer(const std::string& path, std::int64_t a, std::int64_t b) {
    if (a != b) note(path, std::to_string(a) + " vs " + std::to_string(b));
  }
  template <class T>
  void optional(const std::string& path, const std::optional<T>& a, const std::optional<T>& b) {
    // When only one side is present there are no two values to compare, so the report ends with
    // that.
    if (a.has_value() != b.has_value()) {
      note(path, a ? "present vs absent" : "absent vs present");
    } else if (a) {
      same(path, *a, *b);
    }
  }
  template <class T>
  void list(const std::string& path, const std::vector<T>& a, const std::vector<T>& b) {
    // The early return also protects the loop, which indexes b by the size of a.
    if (a.size() != b.size()) {
      note(path, std::to_string(a.size()) + " elements vs " + std::to_string(b.size()));
      return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) same(path + "[" + std::to_string(i) + "]", a[i], b[i]);
  }
  template <class T>
  void map(const std::string& path, const std::map<std::string, T>& a, const std::map<std::string, T>& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    // Both maps iterate in sorted key order, so equal maps run in step. At the first unequal key
    // one side lacks an entry and the pairs after it no longer belong together, hence the return.
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
      if (ia->first != ib->first) {
        note(path, "key \"" + ia->first + "\" vs \"" + ib->first + "\"");
        return;
      }
      same(path + "[\"" + ia->first + "\"]", ia->second, ib->second);
    }
    // Reached when all shared positions had equal keys; it reports the case where one map has
    // further entries at the end.
    if (ia != a.end() || ib != b.end()) note(path, std::to_string(a.size()) + " entries vs " + std::to_string(b.size()));
  }

  // The overloads of same() give optional, list and map one name to call for any element type, and
  // lead back into those three for nested records.
  void same(const std::string& p, const std::string& a, const std::string& b) { text(p, a, b); }
  void same(const std::string& p, const EquityPoint& a, const EquityPoint& b) {
    number(p + "[0]", a[0], b[0]);
    number(p + "[1]", a[1], b[1]);
  }
  void same(const std::string& p, const FlexBool& a, const FlexBool& b) { integer(p, a.value, b.value); }
  // These overloads name each member by hand. A member added to a record but not here would be
  // decoded and not compared.
  void same(const std::string& p, const OpsData& a, const OpsData& b) {
    number(p + ".t", a.T, b.T);
    optional(p + ".local", a.Local, b.Local);
    optional(p + ".peer", a.Peer, b.Peer);
  }
  void same(const std::string& p, const OpsSide& a, const OpsSide& b) {
    text(p + ".host", a.Host, b.Host);
    text(p + ".version", a.Version, b.Version);
    text(p + ".runtime", a.Runtime, b.Runtime);
    optional(p + ".engine", a.Engine, b.Engine);
    optional(p + ".watchdog", a.Watchdog, b.Watchdog);
    optional(p + ".f2b", a.F2b, b.F2b);
    number(p + ".disk_pct", a.DiskPct, b.DiskPct);
    optional(p + ".fresh", a.Fresh, b.Fresh);
  }
  void same(const std::string& p, const Engine& a, const Engine& b) {
    number(p + ".equity", a.Equity, b.Equity);
    number(p + ".upnl", a.Upnl, b.Upnl);
    number(p + ".drawdown_pct", a.DrawdownPct, b.DrawdownPct);
    integer(p + ".n_trades", a.NTrades.value, b.NTrades.value);
    number(p + ".win_rate", a.WinRate, b.WinRate);
    integer(p + ".positions", a.Positions.value, b.Positions.value);
    integer(p + ".auto", a.Auto.value, b.Auto.value);
    integer(p + ".halted", a.Halted.value, b.Halted.value);
  }
  void same(const std::string& p, const Watchdog& a, const Watchdog& b) {
    number(p + ".t", a.T, b.T);
    optional(p + ".api_ok", a.APIOK, b.APIOK);
    list(p + ".actions", a.Actions, b.Actions);
  }
  void same(const std::string& p, const F2BStats& a, const F2BStats& b) { integer(p + ".total", a.Total.value, b.Total.value); }
  void same(const std::string& p, const Freshness& a, const Freshness& b) {
    number(p + ".news_age_s", a.NewsAgeS, b.NewsAgeS);
    number(p + ".snapshot_age_s", a.SnapshotAgeS, b.SnapshotAgeS);
  }
  void same(const std::string& p, const PaperState& a, const PaperState& b) {
    same(p + ".account", a.Account, b.Account);
    list(p + ".positions", a.Positions, b.Positions);
    same(p + ".stats", a.Stats, b.Stats);
    same(p + ".engine", a.Engine, b.Engine);
    list(p + ".equity_curve", a.EquityCurve, b.EquityCurve);
  }
  void same(const std::string& p, const PaperAccount& a, const PaperAccount& b) {
    number(p + ".equity", a.Equity, b.Equity);
    number(p + ".upnl", a.Upnl, b.Upnl);
    number(p + ".realized", a.Realized, b.Realized);
  }
  void same(const std::string& p, const Position& a, const Position& b) {
    text(p + ".id", a.ID, b.ID);
    text(p + ".symbol", a.Symbol, b.Symbol);
    text(p + ".side", a.Side, b.Side);
    text(p + ".mode", a.Mode, b.Mode);
    number(p + ".entry", a.Entry, b.Entry);
    number(p + ".sl", a.SL, b.SL);
    number(p + ".tp", a.TP, b.TP);
    number(p + ".lev", a.Lev, b.Lev);
    number(p + ".margin", a.Margin, b.Margin);
    number(p + ".upnl", a.Upnl, b.Upnl);
  }
  void same(const std::string& p, const PaperStats& a, const PaperStats& b) {
    integer(p + ".n_trades", a.NTrades.value, b.NTrades.value);
    number(p + ".win_rate", a.WinRate, b.WinRate);
  }
  void same(const std::string& p, const PaperEngine& a, const PaperEngine& b) {
    text(p + ".strategy_version", a.StrategyVersion, b.StrategyVersion);
    map(p + ".next_levs", a.NextLevs, b.NextLevs);
  }
  void same(const std::string& p, const NextLevel& a, const NextLevel& b) {
    text(p + ".direction", a.Direction, b.Direction);
    text(p + ".gate_reason", a.GateReason, b.GateReason);
    integer(p + ".trend_pass", a.TrendPass.value, b.TrendPass.value);
    integer(p + ".funding_entry_pass", a.FundingPass.value, b.FundingPass.value);
    integer(p + ".quality_entry_pass", a.QualityPass.value, b.QualityPass.value);
    number(p + ".funding_rate", a.FundingRate, b.FundingRate);
    number(p + ".funding_side_max", a.FundingSideMax, b.FundingSideMax);
    map(p + ".quality_gate.by_direction", a.QualityGate.ByDirection, b.QualityGate.ByDirection);
  }
  void same(const std::string& p, const DirectionQuality& a, const DirectionQuality& b) {
    integer(p + ".n", a.N.value, b.N.value);
    number(p + ".hit_rate", a.HitRate, b.HitRate);
    number(p + ".avg_edge_pct", a.AvgEdgePct, b.AvgEdgePct);
  }

 private:
  void note(const std::string& path, const std::string& what) {
    // Paths grow from an empty string by ".name", so the first character is a dot and is cut:
    // ".local.host" is shown as "local.host".
    if (first.empty()) first = (path.empty() ? std::string("top") : path.substr(1)) + ": " + what;
  }
};

// ---------------------------------------------------------------------------------------------
// One document through both sides

struct Verdict {
  // Also serves as an identity: shrink() keeps going while it stays the same and main counts by
  // it. It must therefore hold fixed wording only, with anything taken from the document put into
  // detail.
  std::string kind;    // empty when they agree
  std::string detail;
  // Tells what the copying entry point said, whether or not the other one or the reference agreed.
  bool accepted = false;
};

// The declared parameter types select the overload, so each pointer stands for exactly one of the
// two entry points.
std::optional<Error> (*const opsView)(std::string_view, OpsData&) = decodeOps;
std::optional<Error> (*const opsString)(const std::string&, OpsData&) = decodeOps;
std::optional<Error> (*const paperView)(std::string_view, PaperState&) = decodePaper;
std::optional<Error> (*const paperString)(const std::string&, PaperState&) = decodePaper;

// The body as the feed client holds it, the spare capacity filled with `fill` bytes.
std::string paddedBody(std::string_view doc, char fill) {
  // The order matters: the string is made long, the document is written over its front, and only
  // then is the size cut, which keeps the capacity. The bytes behind the terminator thus still
  // hold fill, and a decoder that took them for document text would give another result.
  std::string body(doc.size() + decodePadding() + 8, fill);
  body.replace(0, doc.size(), doc);
  body.resize(doc.size());
  return body;
}

// Decodes the document through both entry points and the reference, then reports at most one kind
// of disagreement. The checks run from the most basic up: the form of the error text, the two
// entry points against each other, acceptance against the reference, and last the values. Each
// side gets its own new record, since decoding writes onto what is already there.
template <class T>
Verdict judge(std::string_view doc, std::optional<Error> (*view)(std::string_view, T&),
              std::optional<Error> (*inPlace)(const std::string&, T&), char fill) {
  Verdict v;
  T decoded;
  std::optional<Error> error = view(doc, decoded);
  T decodedInPlace;
  std::optional<Error> errorInPlace = inPlace(paddedBody(doc, fill), decodedInPlace);
  T reference;
  bool referenceOk = referenceDecode(doc, reference);
  v.accepted = !error;
  // A refusal must come with a text that is not empty and has no line break, whatever the
  // reference says.
  if (error && (error->text.empty() || error->text.find('\n') != std::string::npos)) {
    v.kind = "error text not one line";
    v.detail = error->text;
  } else if (error.has_value() != errorInPlace.has_value()) {
    v.kind = "entry points differ";
    // Exactly one of the two holds an error in this branch, so the one dereferenced is present.
    v.detail = error ? "copying refuses: " + error->text : "in place refuses: " + errorInPlace->text;
  } else if (!error && referenceOk) {
    Compare c;
    c.same("", decoded, reference);
    if (!c.first.empty()) {
      v.kind = "values differ";
      v.detail = c.first + "  (decoder vs reference)";
    } else {
      // Only after the copying result matched the reference is it compared with the in-place one,
      // so a fault common to both entry points shows up as a difference from the reference.
      Compare places;
      places.same("", decoded, decodedInPlace);
      if (!places.first.empty()) {
        v.kind = "entry points differ";
        v.detail = places.first;
      }
    }
  } else if (!error && !referenceOk) {
    // detail stays empty, because the reference gives no reason for a refusal.
    v.kind = "decoder accepts, reference refuses";
  } else if (error && referenceOk) {
    v.kind = "decoder refuses, reference accepts";
    v.detail = error->text;
  }
  return v;
}

struct Both {
  Verdict ops, paper;
};

// Every document goes to both decoders, whichever fixture it came from; for the wrong one it is
// mostly a test of unknown keys.
Both judgeBoth(std::string_view doc, char fill) {
  return {judge<OpsData>(doc, opsView, opsString, fill), judge<PaperState>(doc, paperView, paperString, fill)};
}

// Every member (from its key) and element, outer ones first.
void items(const Node& n, std::vector<std::pair<std::size_t, std::size_t>>& out) {
  // A member's span starts at its key so that without() takes key and value away together. Outer
  // spans come first because removing one of them drops everything inside it in a single try.
  for (const auto& m : n.members) out.emplace_back(m.second.keyBegin, m.second.end);
  for (const Node& e : n.elements) out.emplace_back(e.begin, e.end);
  for (const auto& m : n.members) items(m.second, out);
  for (const Node& e : n.elements) items(e, out);
}

// `doc` without the member or element at [begin, end) and one comma beside it.
std::string without(const std::string& doc, std::size_t begin, std::size_t end) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t after = end;
  while (after < doc.size() && space(doc[after])) ++after;
  // The comma after the item is taken first, then the one before it, so the rest remains valid
  // JSON. From {"a":1,"b":2}, removing a leaves {"b":2} and removing b leaves {"a":1}. A sole item
  // has no comma and leaves the brackets empty.
  if (after < doc.size() && doc[after] == ',') return doc.substr(0, begin) + doc.substr(after + 1);
  std::size_t before = begin;
  while (before > 0 && space(doc[before - 1])) --before;
  if (before > 0 && doc[before - 1] == ',') return doc.substr(0, before - 1) + doc.substr(end);
  return doc.substr(0, begin) + doc.substr(end);
}

// Removes members and elements, then bytes, while the same kind of disagreement remains.
std::string shrink(std::string doc, bool ops, const std::string& kind, char fill) {
  // The kind must be the very same, and so must the padding byte; otherwise the document could
  // shrink toward some other disagreement than the one being reported.
  auto stillFails = [&](const std::string& candidate) {
    Both b = judgeBoth(candidate, fill);
    return (ops ? b.ops : b.paper).kind == kind;
  };
  // Limits the number of candidates over both stages together, since each one is judged by both
  // decoders through both entry points.
  int budget = 40000;
  for (bool progress = true; progress && budget > 0;) {
    progress = false;
    // The spans are valid offsets into doc only if repair changes nothing. A document with invalid
    // UTF-8, or one the reference cannot parse, goes straight to the byte stage.
    std::optional<Node> root = repaired(doc) == doc ? Parser(doc).document() : std::nullopt;
    if (!root) break;
    std::vector<std::pair<std::size_t, std::size_t>> found;
    items(*root, found);
    for (const auto& [begin, end] : found) {
      std::string candidate = without(doc, begin, end);
      if (--budget <= 0) break;
      if (stillFails(candidate)) {
        doc = std::move(candidate);
        progress = true;
        // After a successful cut the remaining spans describe the old text, so the loop ends and
        // the shorter document is parsed anew.
        break;
      }
    }
  }
  // Starts with half the document and halves down to single bytes. Each size is repeated until a
  // full pass removes nothing, as one cut may make another possible.
  for (std::size_t chunk = std::max<std::size_t>(doc.size() / 2, 1); chunk >= 1 && budget > 0; chunk /= 2) {
    bool progress = true;
    while (progress && budget > 0) {
      progress = false;
      for (std::size_t at = 0; at < doc.size() && budget > 0;) {
        std::string candidate = doc.substr(0, at) + doc.substr(std::min(doc.size(), at + chunk));
        --budget;
        // After a cut the position stays, since the following bytes have moved into it. Each
        // accepted candidate is shorter than before, so the passes come to an end.
        if (stillFails(candidate)) {
          doc = std::move(candidate);
          progress = true;
        } else {
          at += chunk;
        }
      }
    }
    if (chunk == 1) break;
  }
  return doc;
}

// ---------------------------------------------------------------------------------------------
// The generator

class Random {
 public:
  // The state depends on the seed and the number of draws alone, so the same calls in the same
  // order give the same values. One extra draw anywhere changes everything drawn after it.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 for n = 0 to avoid a division by zero. That 0 is no valid index into an empty
  // container, so callers that index must check for emptiness themselves.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  // below(100) lies in 0 to 99, so 0 percent does not happen and 100 percent happens each time.
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[below(N)]; }

 private:
  std::uint64_t state_;
};

// Holds each name from the fill tables of the reference, and "x", which none of them knows. A new
// record member belongs here too, or renamed and invented keys will not reach it.
constexpr std::string_view kWireNames[] = {
    "t", "local", "peer", "host", "version", "runtime", "engine", "watchdog", "f2b", "disk_pct", "fresh",
    "equity", "upnl", "drawdown_pct", "n_trades", "win_rate", "positions", "auto", "halted", "api_ok",
    "actions", "total", "news_age_s", "snapshot_age_s", "account", "stats", "equity_curve", "realized",
    "id", "symbol", "side", "mode", "entry", "sl", "tp", "lev", "margin", "strategy_version", "next_levs",
    "direction", "gate_reason", "trend_pass", "funding_entry_pass", "quality_entry_pass", "funding_rate",
    "funding_side_max", "quality_gate", "by_direction", "n", "hit_rate", "avg_edge_pct", "x"};

// Mixes plain numbers, rounding edges, overflow and, from "00" on, texts that are not JSON
// numbers. 9007199254740993 is 2^53 + 1 and has to round to an even neighbour;
// 1.7976931348623158e308 still rounds to the largest double, while the same with a final 9
// overflows.
constexpr std::string_view kNumbers[] = {
    "0", "-0", "-0.0", "-0e0", "0e-5", "1", "-1", "12.9", "-3.5", "2", "1e0", "1E+2", "1e-2", "0.5",
    "0.99999999999999999999", "0.29999999999999998890", "-0.99999999999999999999e2", "5.0000000000000000000001",
    "0.1000000000000000055511151231257827", "12873.46000000000000000001", "1e400", "-1e400", "1e-400",
    "-1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "9007199254740993",
    "9007199254740992", "900719925474099.3", "1e22", "1e23", "1e-22", "1e-23", "9223372036854775807",
    "9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
    "123456789012345678901234567890", "1e0000000000000000000001", "1.5e-0000000000000000000001", "0.0000000001e-320",
    "00", "01", "-01", "1.", ".5", "+1", "1e", "1e+", "-", "0x10", "NaN", "Infinity", "1.0e", "--1", "1..2", "1ee2"};

// The entries carry their own quotes, and some are broken on purpose. The literal with \xFF is
// split in two because the b after it would otherwise be read as a further hex digit.
constexpr std::string_view kStrings[] = {
    R"("")", R"("x")", R"("on")", R"(" On ")", R"("YES")", R"("no")", R"("1")", R"("2")", R"("true")",
    R"("false")", R"("12")", R"("\u0020yes\u00a0")", R"("\u2003on\u3000")", R"("\u0085true\u200a")",
    "\"\xC2\xA0yes\xE2\x80\x83\"", R"("\ud800")", R"("\udc00\ud800")", R"("\ud83d\ude80")", R"("\ud800\u0041")",
    R"("\ud800\ud800\udc00")", R"("\u00e9\"\/\\\b\f\n\r\t")", R"("\q")", R"("\u00G0")", R"("\u12")",
    "\"a\x01\"", "\"\x7F\"", "\"a\xFF" "b\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
    "\"\xC0\xAF\"", "\"本机 node\"", R"("BTCUSDT")", R"("long")", R"("short")", "\"unclosed", R"('a')"};

constexpr std::string_view kOthers[] = {
    "null", "true", "false", "{}", "[]", "[1,2,3]", "[{}]", "[[1,2,3],[5]]", "[null,[null,4],[]]",
    R"({"a":[1,2]})", "[1e400]", R"({"x":1e400})", "nul", "tru", "fals", "nulll", "[1 2]", "[1,]", "{,}",
    R"({"a" 1})", "[", "{", "]", "}", R"({"a":"b":"c"})", R"(["a":1])", R"({"k": [1, 2] })", "[ ]", "{ }"};

// The last entry gives its length explicitly, since a view made from the literal alone would stop
// at the NUL and be empty. bytes() reads the first character of an entry, so none may be empty.
constexpr std::string_view kStray[] = {":", ",", "\"x\"", "}", "]", "{", "[", "null", "1", "\"a\":", ":\"b\"",
                                       " ", "\t", "\n", "\r", "\f", "\v", "\xC2\xA0", "\xEF\xBB\xBF", "\xFF", std::string_view("\0", 1)};

// The pointers lead into a parsed tree and hold only while its root lives and does not change. The
// offsets behind them also go stale once the document text is edited.
struct Spans {
  std::vector<const Node*> values;   // every value below the top level
  std::vector<const Node*> members;  // every value that has a key
};

// The root is left out, so the mutations based on this list leave the outermost container in
// place. A member's value appears in both lists.
void collect(const Node& n, Spans& out, bool top) {
  if (!top) out.values.push_back(&n);
  for (const Node& e : n.elements) collect(e, out, false);
  for (const auto& m : n.members) {
    out.members.push_back(&m.second);
    collect(m.second, out, false);
  }
}

// Makes one document per call from a fixture and a few mutations. It keeps references to the seeds
// and the random source, so both must outlive it, and seeds must not be empty.
class Generator {
 public:
  Generator(const std::vector<std::string>& seeds, Random& random) : seeds_(seeds), r_(random) {}

  std::string document() {
    std::string doc = seeds_[r_.below(seeds_.size())];
    if (r_.chance(2)) doc = std::string(r_.pick(kOthers));
    // One to four steps. Each parses the result of the one before, so once a step has broken the
    // document the later ones can work only on its bytes.
    int steps = 1 + static_cast<int>(r_.below(4));
    for (int i = 0; i < steps; ++i) mutate(doc);
    return doc;
  }

 private:
  // With 40 percent chance a number is replaced by a number and a string by a string, which gets
  // past the check of kinds and tests the conversion itself. Otherwise, and for a null like, the
  // kind is left to chance.
  std::string value(const Node* like) {
    if (like != nullptr && r_.chance(40)) {
      if (like->kind == Node::Number) return std::string(r_.pick(kNumbers));
      if (like->kind == Node::String) return std::string(r_.pick(kStrings));
    }
    switch (r_.below(5)) {
      case 0:
      case 1: return std::string(r_.pick(kNumbers));
      case 2: return std::string(r_.pick(kStrings));
      case 3: return std::string(r_.pick(kOthers));
      default: return randomValue(2);
    }
  }

  std::string randomValue(int depth) {
    // At depth 0 only the three scalar cases can be drawn, and this ends the recursion.
    switch (depth <= 0 ? r_.below(3) : r_.below(5)) {
      case 0: return std::string(r_.pick(kNumbers));
      case 1: return std::string(r_.pick(kStrings));
      case 2: return r_.chance(50) ? "null" : (r_.chance(50) ? "true" : "false");
      case 3: {
        std::string out = "[";
        for (std::size_t i = 0, n = r_.below(4); i < n; ++i) out += (i ? "," : "") + randomValue(depth - 1);
        return out + "]";
      }
      default: {
        std::string out = "{";
        // Up to three members, their names drawn independently, so a key may repeat within the
        // object.
        for (std::size_t i = 0, n = r_.below(4); i < n; ++i) {
          out += (i ? ",\"" : "\"") + key(std::string(r_.pick(kWireNames))) + "\":" + randomValue(depth - 1);
        }
        return out + "}";
      }
    }
  }

  // A key's text between its quotes, spelled another way that still folds onto it (or not).
  std::string key(std::string name) {
    // Half of the keys stay as they are, so many mutated documents still reach the members by
    // exact match.
    if (r_.chance(50)) return name;
    std::string out;
    for (char c : name) {
      std::size_t how = r_.below(10);
      if (c == 's' && how == 0) {
        // Either the character itself or its JSON escape. Both decode to the same key, so the
        // match should not depend on which was written.
        out += r_.chance(50) ? "\xC5\xBF" : "\\u017f";
      } else if (c == 'k' && how == 0) {
        out += r_.chance(50) ? "\xE2\x84\xAA" : "\\u212A";
      } else if (c >= 'a' && c <= 'z' && how < 4) {
        out += static_cast<char>(c - 'a' + 'A');
      } else if (how == 4) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
        out += escaped;
      } else if (c == 'i' && how == 5) {
        out += "\xC4\xB1";  // dotless i: folds onto nothing here
      } else {
        out += c;
      }
    }
    return out;
  }

  // Some of a container's members or elements, in order: what a repeated key merges or reuses.
  std::string part(const std::string& doc, const Node& v) {
    std::string out;
    if (v.kind == Node::Object) {
      for (const auto& m : v.members) {
        // Each item is dropped with even chance, so the result may also be an empty container,
        // which merges nothing into a record but empties a list.
        if (r_.chance(50)) continue;
        out += (out.empty() ? "" : ",") + doc.substr(m.second.keyBegin, m.second.end - m.second.keyBegin);
      }
      return "{" + out + "}";
    }
    if (v.kind == Node::Array) {
      for (const Node& e : v.elements) {
        if (r_.chance(50)) continue;
        out += (out.empty() ? "" : ",") + doc.substr(e.begin, e.end - e.begin);
      }
      return "[" + out + "]";
    }
    // A scalar has no parts, so it gets a new value instead.
    return value(&v);
  }

  void replace(std::string& doc, std::size_t begin, std::size_t end, const std::string& with) {
    doc = doc.substr(0, begin) + with + doc.substr(end);
  }

  void mutate(std::string& doc) {
    std::string fixed = repaired(doc);
    // Spans are used only if the text is valid UTF-8 and parses; then fixed and doc are equal and
    // offsets fit both. In any other case the list stays empty and the step falls back to bytes().
    std::optional<Node> root = fixed == doc ? Parser(doc).document() : std::nullopt;
    Spans spans;
    if (root) collect(*root, spans, true);
    // Of 18 equal draws, 0 to 2 replace a value, 3 together with 12 and 13 repeats a member, 4 to
    // 11 have one mutation each, and 14 to 17 edit bytes.
    std::size_t what = r_.below(18);
    if (what == 12 || what == 13) what = 3;  // repeated keys take the most rules
    // Also covers a document without inner values, such as {}, from which no value could be picked
    // below.
    if (spans.values.empty() || what >= 14) {
      bytes(doc);
      return;
    }
    const Node& v = *spans.values[r_.below(spans.values.size())];
    switch (what) {
      case 0:
      case 1:
      case 2: replace(doc, v.begin, v.end, value(&v)); break;
      case 3: {  // a duplicate member, its key spelled another way, after the original
        if (spans.members.empty()) break;
        const Node& m = *spans.members[r_.below(spans.members.size())];
        std::string name = fixed.substr(m.keyBegin + 1, doc.find('"', m.keyBegin + 1) - m.keyBegin - 1);
        std::size_t how = r_.below(3);
        // The repeat carries the same value, a new one or a part of the old one. The last kind
        // shows whether members missing from the repeat keep what the original had set.
        std::string again = how == 0 ? doc.substr(m.begin, m.end - m.begin) : how == 1 ? value(&m) : part(doc, m);
        std::string dup = ",\"" + key(name) + "\":" + again;
        // Inserted right behind the original, so the mapping meets it second: {"lev":2} may become
        // {"lev":2,"LEV":3}. After the edit the spans no longer fit the text, so each case makes a
        // single edit and ends.
        doc.insert(m.end, dup);
        break;
      }
      case 4: {  // a key renamed to any record's member
        if (spans.members.empty()) break;
        const Node& m = *spans.members[r_.below(spans.members.size())];
        std::size_t close = doc.find('"', m.keyBegin + 1);
        while (close != std::string::npos && doc[close - 1] == '\\') close = doc.find('"', close + 1);
        if (close == std::string::npos) break;
        // The value stays as it was, so it often lands under a member that expects another kind.
        replace(doc, m.keyBegin, close + 1, "\"" + key(std::string(r_.pick(kWireNames))) + "\"");
        break;
      }
      case 5: {  // a member's key spelled another way
        if (spans.members.empty()) break;
        const Node& m = *spans.members[r_.below(spans.members.size())];
        std::size_t close = doc.find('"', m.keyBegin + 1);
        // Keys with a backslash are skipped, because key() works letter by letter and would
        // respell the letters inside an escape.
        if (close == std::string::npos || doc.substr(m.keyBegin, close - m.keyBegin).find('\\') != std::string::npos) break;
        replace(doc, m.keyBegin + 1, close, key(doc.substr(m.keyBegin + 1, close - m.keyBegin - 1)));
        break;
      }
      case 6: {  // nesting around a value, close to the bound
        // With v.depth containers already around the value, the total comes to 1022 to 1026, on
        // both sides of the bound. For a value at depth 1 that means 1021 to 1025 new levels.
        // Containers inside the value add to this.
        int levels = kDepthBound - v.depth + static_cast<int>(r_.below(5)) - 2;
        if (r_.chance(10)) levels += 1000;
        std::string open, close;
        bool objects = r_.chance(50);
        for (int i = 0; i < levels; ++i) {
          open += objects ? "{\"x\":" : "[";
          close += objects ? '}' : ']';
        }
        replace(doc, v.begin, v.end, open + doc.substr(v.begin, v.end - v.begin) + close);
        break;
      }
      case 7: {  // white space JSON allows, between tokens
        static constexpr std::string_view spaces[] = {" ", "\t", "\n", "\r", " \r\n\t "};
        // Either end of a value is a token boundary, so acceptance does not change. The raw text
        // of a container kept as written does change, by just these bytes.
        doc.insert(r_.chance(50) ? v.begin : v.end, r_.pick(spaces));
        break;
      }
      case 8: {  // stray token at a token boundary
        doc.insert(r_.chance(50) ? v.begin : v.end, r_.pick(kStray));
        break;
      }
      case 9: {  // the value copied into a list or a list emptied
        std::string text = doc.substr(v.begin, v.end - v.begin);
        // The second form splices a bare copy after a comma: inside an array it adds an element,
        // as the value of a member it breaks the grammar.
        replace(doc, v.begin, v.end, r_.chance(50) ? "[" + text + "," + text + "]" : text + "," + text);
        break;
      }
      case 10: {  // invalid UTF-8 inside a string, or anywhere
        static constexpr std::string_view bad[] = {"\xFF", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xE2\x82"};
        // For a string with content the place lies between the quotes, so the damage ends up in
        // the decoded text or raw text. Otherwise any place will do, the end included. Later steps
        // on this document then edit bytes only, as it is no longer valid UTF-8.
        std::size_t at = v.kind == Node::String && v.end - v.begin > 2 ? v.begin + 1 + r_.below(v.end - v.begin - 2)
                                                                           : r_.below(doc.size() + 1);
        doc.insert(at, r_.pick(bad));
        break;
      }
      default: {  // the value removed with its key, if any
        replace(doc, v.begin, v.end, "");
        break;
      }
    }
  }

  // Edits without regard for structure, so it works on any text, broken or empty. The cases that
  // need an existing byte test for an empty document first.
  void bytes(std::string& doc) {
    switch (r_.below(5)) {
      case 0: doc.resize(r_.below(doc.size() + 1)); break;  // truncation
      case 1: doc.insert(r_.below(doc.size() + 1), r_.pick(kStray)); break;
      case 2:
        if (!doc.empty()) {
          std::size_t at = r_.below(doc.size());
          // Takes up to eight bytes; erase stops at the end of the string by itself.
          doc.erase(at, 1 + r_.below(8));
        }
        break;
      case 3:
        // Overwrites one byte with the first byte of a token, which may also split a multi-byte
        // character.
        if (!doc.empty()) doc[r_.below(doc.size())] = r_.pick(kStray)[0];
        break;
      default: {
        // Whole documents for the rules at the top level: null with white space around it, kinds
        // that are not an object, no content at all, and text after the first value.
        static constexpr std::string_view tops[] = {"null", "null\n", "null ", "\nnull\n", " null\t", "{}", "[]",
                                                    "\"x\"", "0", "", " ", "nul", "null x", "{} {}"};
        if (r_.chance(20)) doc = std::string(r_.pick(tops));
        else doc.insert(r_.below(doc.size() + 1), value(nullptr));
      }
    }
  }

  const std::vector<std::string>& seeds_;
  Random& r_;
};

std::string printable(std::string_view text, std::size_t limit = 2000) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped too, so every \x in the output stands for one byte of the document
    // and the text can be turned back into it.
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.size() >= limit) out += "...";
  return out;
}

// A file that cannot be opened gives an empty string, which main treats as an error together with
// a file that is empty.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 1;
  std::uint64_t count = 3000;
  std::optional<std::uint64_t> only;
  std::string fixtures =
#ifdef KORVANE_FIXTURES_DIR
      KORVANE_FIXTURES_DIR;
#else
      "tests/fixtures";
#endif
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Moves i on to the number it reads, so the loop goes on behind it. It fails when no argument
    // is left or when characters follow the digits; no later option then matches, and the run ends
    // at the usage message.
    auto numberAfter = [&](std::uint64_t& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtoull(argv[++i], &end, 10);
      return *end == '\0';
    };
    std::uint64_t n = 0;
    if (arg == "--seed" && numberAfter(seed)) continue;
    if (arg == "--count" && numberAfter(count)) continue;
    if (arg == "--only" && numberAfter(n)) {
      only = n;
      continue;
    }
    if (arg == "--fixtures" && i + 1 < argc) {
      fixtures = argv[++i];
      continue;
    }
    std::fprintf(stderr, "usage: %s [--seed N] [--count N] [--only INDEX] [--fixtures DIR]\n", argv[0]);
    return 2;
  }

  std::vector<std::string> seeds;
  for (const char* name : {"ops_healthy.json", "ops_warnings.json", "ops_critical.json", "paper_typical.json"}) {
    seeds.push_back(readFile(fixtures + "/" + name));
    // Without this check an absent fixture would count as an empty document, and the run would
    // quietly test much less.
    if (seeds.back().empty()) {
      std::fprintf(stderr, "cannot read %s/%s\n", fixtures.c_str(), name);
      return 2;
    }
  }

  auto started = std::chrono::steady_clock::now();
  // In the arrays, index 0 stands for the ops decoder and 1 for the paper decoder, as in verdicts
  // below.
  std::uint64_t documents = 0, accepted[2] = {0, 0}, refused[2] = {0, 0}, badUtf8 = 0, deep = 0;
  std::map<std::string, std::uint64_t> kinds;
  std::map<std::string, std::uint64_t> shown;
  // Bytes that could close, lengthen or blank out an unfinished document if read as part of it: a
  // 9 would extend a trailing number, a brace would complete an object.
  constexpr char fills[] = {'}', ']', '"', '9', ' ', '\0'};
  // With --only the loop runs for that single index, and --count has no effect.
  for (std::uint64_t index = only ? *only : 0; index < (only ? *only + 1 : count); ++index) {
    // Each document has its own stream, so that one can be made again alone with --only.
    Random random(seed * 0x100000001B3ull ^ (index + 1) * 0x9E3779B97F4A7C15ull);
    Generator generator(seeds, random);
    std::string doc = generator.document();
    // Drawn from the document's own stream after the document is made, so --only brings back the
    // same padding byte along with the same text.
    char fill = fills[random.below(sizeof fills)];
    ++documents;
    if (repaired(doc) != doc) ++badUtf8;
    // An estimate from the text for the closing summary: a run of 1000 brackets, or the start of
    // the nested objects that mutate() builds. It has no influence on any verdict.
    if (doc.size() > 2000 && (doc.find(std::string(1000, '[')) != std::string::npos ||
                              doc.find("{\"x\":{\"x\":{\"x\":{\"x\":") != std::string::npos)) {
      ++deep;
    }
    Both both = judgeBoth(doc, fill);
    const Verdict* verdicts[2] = {&both.ops, &both.paper};
    for (int which = 0; which < 2; ++which) {
      const Verdict& v = *verdicts[which];
      ++(v.accepted ? accepted : refused)[which];
      if (v.kind.empty()) continue;
      std::string kind = std::string(which == 0 ? "ops: " : "paper: ") + v.kind;
      ++kinds[kind];
      // Every disagreement was counted above, but only the first three of a kind are shrunk and
      // printed, as each shrinking may judge thousands of candidates.
      if (shown[kind]++ >= 3) continue;  // a few of each kind, shrunk
      std::string minimal = shrink(doc, which == 0, v.kind, fill);
      // Judged once more because the detail of the first verdict describes the full document and
      // may name values that the shortened one no longer holds.
      Both again = judgeBoth(minimal, fill);
      const Verdict& m = which == 0 ? again.ops : again.paper;
      std::printf("DISAGREEMENT %s\n  seed %llu, document %llu (--seed %llu --only %llu), padding '%s'\n  minimal: %s\n  %s\n",
                  kind.c_str(), static_cast<unsigned long long>(seed), static_cast<unsigned long long>(index),
                  static_cast<unsigned long long>(seed), static_cast<unsigned long long>(index),
                  printable(std::string(1, fill)).c_str(), printable(minimal).c_str(), m.detail.c_str());
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::uint64_t disagreements = 0;
  for (const auto& [kind, n] : kinds) disagreements += n;
  std::printf("seed %llu: %llu documents in %.1f s; ops decode accepted %llu, refused %llu; paper decode accepted %llu, "
              "refused %llu; %llu held invalid UTF-8, %llu were nested near or beyond the bound; %llu disagreements\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(documents), seconds,
              static_cast<unsigned long long>(accepted[0]), static_cast<unsigned long long>(refused[0]),
              static_cast<unsigned long long>(accepted[1]), static_cast<unsigned long long>(refused[1]),
              static_cast<unsigned long long>(badUtf8), static_cast<unsigned long long>(deep),
              static_cast<unsigned long long>(disagreements));
  for (const auto& [kind, n] : kinds) std::printf("  %s: %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
  return disagreements == 0 ? 0 : 1;
}
