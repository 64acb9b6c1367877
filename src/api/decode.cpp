// Whole-document decoding over simdjson's On-Demand reader.
//
// On-Demand finds the structure (and checks UTF-8) in one vectorised pass, then lets us walk
// values in order. It is lax where a typed decoder is strict, so this file makes up for it:
//   - a value we do not read would be skipped by bracket counting alone, unchecked; every value
//     is therefore walked in full (`skip`), lists and objects element by element;
//   - scalars are checked on their raw token: the number grammar, literals spelled exactly, and
//     strings unquoted by common/json (which replaces lone surrogate escapes instead of failing);
//   - numbers are converted from that token by common/json, never by the reader (its
//     get_double() in 3.0.1 is wrong for long fractions), and every string is stepped past once
//     checked, so that the reader's own skipping only ever steps over a literal or a number
//     (see checkScalar);
//   - what follows the top-level value is checked here.
// Duplicate keys decode into what the earlier one left, as a typed decoder does: nested records
// merge, list elements are reused in place, map entries are replaced whole.
#include <simdjson.h>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/decode.h"
#include "api/schema.h"
#include "common/format.h"
#include "common/json.h"
#include "common/text.h"

namespace korvane::api {
namespace {

namespace ondemand = simdjson::ondemand;
using json::kMaxDepth;

// The kind of a value, from the first character of its token.
std::string_view kindName(char first) {
  switch (first) {
    case '{': return "object";
    case '[': return "array";
    case '"': return "string";
    case 't':
    case 'f': return "boolean";
    case 'n': return "null";
    default: return (first == '-' || (first >= '0' && first <= '9')) ? "number" : "";
  }
}

std::string_view syntaxText(simdjson::error_code code) {
  switch (code) {
    case simdjson::EMPTY: return "empty document";
    case simdjson::UNCLOSED_STRING: return "unclosed string";
    case simdjson::UNESCAPED_CHARS: return "control character in string";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: return "unclosed object or array";
    case simdjson::TAPE_ERROR: return "missing or misplaced comma, colon or bracket";
    case simdjson::NUMBER_ERROR: return "malformed number";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR: return "malformed literal";
    case simdjson::INCORRECT_TYPE: return "unexpected value";
    case simdjson::CAPACITY: return "document too large";
    default: return simdjson::error_message(code);
  }
}

// Shortens text quoted in an error to one readable line.
std::string excerpt(std::string_view text, std::size_t limit = 40) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (out.size() >= limit && (c & 0xC0) != 0x80) return out + "...";
    if (c < 0x20 || c == 0x7F) {
      out += cformat("\\x%02X", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A matcher of one record's wire keys: exact first, then ignoring case as a typed decoder folds
// it (common/text's CaseRule::Fold). Keys are lower case.
template <std::size_t N>
int matchKey(std::string_view key, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (key == names[i]) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringCase(key, names[i], CaseRule::Fold)) return static_cast<int>(i);
  }
  return -1;
}

class Decoder;

// Fills a record from its object's members; defined after Decoder.
template <class Record>
bool readFields(Decoder& read, ondemand::object& object, Record& out, int depth);

class Decoder {
 public:
  Decoder(ondemand::document& doc, std::string_view input) : doc_(doc), input_(input) {}

  // ---- failures: each returns false so that callers can `return fail...` ----

  bool failSyntax(const char* at, std::string_view what) {
    message_ = "invalid JSON at byte " + std::to_string(at - input_.data()) + ": " + std::string(what);
    path_.clear();
    located_ = false;
    return false;
  }
  // simdjson's own failures; it knows where it stopped, as far as it can say.
  bool failSyntax(simdjson::error_code code) {
    const char* at = nullptr;
    simdjson::error_code where = doc_.current_location().get(at);
    if (where == simdjson::SUCCESS && at >= input_.data() && at <= input_.data() + input_.size()) {
      return failSyntax(at, syntaxText(code));
    }
    // Past the last token: the input ended before the value did.
    if (where == simdjson::OUT_OF_BOUNDS) return failSyntax(input_.data() + input_.size(), syntaxText(code));
    message_ = "invalid JSON: " + std::string(syntaxText(code));
    located_ = false;
    return false;
  }
  bool failType(std::string_view expected, std::string_view token) {
    message_ = "expected " + std::string(expected) + ", found " + std::string(kindName(token[0]));
    located_ = true;
    return false;
  }
  bool failRange(std::string_view token) {
    message_ = "number " + excerpt(token) + " out of range";
    located_ = true;
    return false;
  }
  bool failDepth(const char* at) {
    return failSyntax(at, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  // Called while a failure unwinds through a member, element or entry: records where it was.
  bool within(std::string segment) {
    if (located_) path_.push_back(std::move(segment));
    return false;
  }
  bool withinIndex(std::size_t index) { return within("[" + std::to_string(index) + "]"); }
  bool withinKey(std::string_view key) {
    std::string quoted = "[\"";
    for (char c : excerpt(key)) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    return within(quoted + "\"]");
  }

  std::string message() const {
    if (!located_) return message_;
    std::string path;
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) path += *it;
    if (path.empty()) return "top level: " + message_;
    if (path[0] == '.') path.erase(0, 1);
    return path + ": " + message_;
  }

  // ---- reading values ----

  // The value's token, without the white space that may follow it.
  static std::string_view tokenOf(ondemand::value& value) {
    return json::trimTrailingSpace(value.raw_json_token());
  }

  // Checks the literal, number or string `token` of `value` in full, and steps the reader past
  // a string. The caller has ruled out '[' and '{'.
  //
  // A string left unread would be stepped over later by the reader's own skipping, which takes a
  // string followed by ':' for an object key and steps over the colon as well: {"a":"b":"c"}
  // would pass as well formed and the reader would leave the object early. Read, the string is
  // followed by what the reader expects next (',' or the closing bracket) or it fails. Literals
  // and numbers are skipped as one token whatever follows, so they need no such care.
  bool checkScalar(ondemand::value& value, std::string_view token) {
    if (!checkScalar(token)) return false;
    return token[0] != '"' || stepPastString(value);
  }

  bool stepPastString(ondemand::value& value) {
    ondemand::raw_json_string ignored;
    if (auto code = value.get_raw_json_string().get(ignored)) return failSyntax(code);
    return true;
  }

  // Checks a literal, number or string token in full. The caller has ruled out '[' and '{'.
  bool checkScalar(std::string_view token) {
    switch (token[0]) {
      case 't': return token == "true" || failSyntax(token.data(), "malformed literal");
      case 'f': return token == "false" || failSyntax(token.data(), "malformed literal");
      case 'n': return token == "null" || failSyntax(token.data(), "malformed literal");
      case '"': {
        std::string_view text;
        return unquote(token, text);
      }
      default:
        if (kindName(token[0]) == "number" && json::scanNumber(token) == token.size()) return true;
        return failSyntax(token.data(), kindName(token[0]).empty() ? "unexpected character" : "malformed number");
    }
  }

  // Unquotes the string literal `token` begins with; it must fill the token.
  bool unquote(std::string_view token, std::string_view& text) {
    std::size_t rest = static_cast<std::size_t>(input_.data() + input_.size() - token.data());
    std::size_t n = json::unquote(std::string_view(token.data(), rest), scratch_, text);
    if (n == 0) return failSyntax(token.data(), "malformed string");
    if (n != token.size()) return failSyntax(token.data() + n, "unexpected character after string");
    return true;
  }

  // Walks any value in full, keeping nothing: a typed decoder checks what it ignores.
  bool skip(ondemand::value& value, int depth) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] == '[') {
      return eachElement(value, depth, [&](ondemand::value& element, std::size_t) { return skip(element, depth + 1); });
    }
    if (token[0] == '{') {
      return eachField(value, depth, [&](std::string_view, ondemand::value& member) { return skip(member, depth + 1); });
    }
    return checkScalar(value, token);
  }

  // Calls `visit(element, index)` for each element of the array `value`.
  template <class Visit>
  bool eachElement(ondemand::value& value, int depth, Visit&& visit) {
    if (depth >= kMaxDepth) return failDepth(value.raw_json_token().data());
    ondemand::array array;
    if (auto code = value.get_array().get(array)) return failSyntax(code);
    std::size_t index = 0;
    for (auto item : array) {
      ondemand::value element;
      if (auto code = std::move(item).get(element)) return failSyntax(code);
      if (!visit(element, index)) return withinIndex(index);
      ++index;
    }
    return true;
  }

  // Calls `visit(key, member)` for each member of the object `object`, keys unquoted.
  template <class Visit>
  bool eachMember(ondemand::object& object, Visit&& visit) {
    for (auto item : object) {
      ondemand::field field;
      if (auto code = std::move(item).get(field)) return failSyntax(code);
      const char* quote = field.key().raw() - 1;
      std::size_t rest = static_cast<std::size_t>(input_.data() + input_.size() - quote);
      std::string_view key;
      std::size_t n = json::unquote(std::string_view(quote, rest), scratch_, key);
      if (n == 0) return failSyntax(quote, "malformed key");
      // The key may live in scratch_, which the member's own strings reuse.
      std::string ownKey;
      if (key.data() == scratch_.data()) key = ownKey = key;
      if (!visit(key, field.value())) return false;
    }
    return true;
  }

  template <class Visit>
  bool eachField(ondemand::value& value, int depth, Visit&& visit) {
    if (depth >= kMaxDepth) return failDepth(value.raw_json_token().data());
    ondemand::object object;
    if (auto code = value.get_object().get(object)) return failSyntax(code);
    return eachMember(object, visit);
  }

  // A plain number member: null keeps the current value.
  //
  // The value is converted from its token by common/json (correctly rounded, any number of
  // digits), never by the reader's get_double(): simdjson 3.0.1 returns a wrong value without an
  // error when the significant digits overflow 64 bits and the fraction is long
  // (0.99999999999999999999 reads as 0.0776...).
  bool number(ondemand::value& value, double& out) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] == '-' || (token[0] >= '0' && token[0] <= '9')) {
      switch (json::readNumber(token, out)) {
        case json::NumberRead::Ok: return true;
        case json::NumberRead::OutOfRange: return failRange(token);
        case json::NumberRead::Malformed: return failSyntax(token.data(), "malformed number");
      }
    }
    if (token[0] == '[' || token[0] == '{') return failType("number", token);
    if (!checkScalar(value, token)) return false;
    return token == "null" || failType("number", token);
  }

  // A plain string member: null keeps the current value.
  bool string(ondemand::value& value, std::string& out) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] == '"') {
      std::string_view text;
      if (!unquote(token, text)) return false;
      out.assign(text);
      return stepPastString(value);  // for the reason given at checkScalar
    }
    if (token[0] == '[' || token[0] == '{') return failType("string", token);
    if (!checkScalar(value, token)) return false;
    return token == "null" || failType("string", token);
  }

  // A member kept as its raw JSON text, exactly the value's bytes.
  bool raw(ondemand::value& value, int depth, std::string& out) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] != '[' && token[0] != '{') {
      if (!checkScalar(value, token)) return false;
      out.assign(token);
      return true;
    }
    const char* begin = token.data();
    if (!skip(value, depth)) return false;
    // Walked in full, the reader now stands on the token after the closing bracket (a member
    // is never the document's last token).
    const char* end = nullptr;
    if (value.current_location().get(end) != simdjson::SUCCESS || end < begin) {
      return failSyntax(simdjson::INCOMPLETE_ARRAY_OR_OBJECT);
    }
    out.assign(json::trimTrailingSpace(std::string_view(begin, static_cast<std::size_t>(end - begin))));
    return true;
  }

  template <class Flex>
  bool flex(ondemand::value& value, int depth, Flex& out) {
    std::string text;
    if (!raw(value, depth, text)) return false;
    out.UnmarshalJSON(text);
    return true;
  }

  // A record member. null keeps the record as it is.
  template <class T>
  bool record(ondemand::value& value, int depth, T& out) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] == '{') {
      if (depth >= kMaxDepth) return failDepth(token.data());
      ondemand::object object;
      if (auto code = value.get_object().get(object)) return failSyntax(code);
      return readFields(*this, object, out, depth + 1);
    }
    if (token[0] == '[') return failType("object", token);
    if (!checkScalar(value, token)) return false;
    return token == "null" || failType("object", token);
  }

  // A list: null empties it; elements decode into the elements already there, as a typed
  // decoder reuses a slice, and the list ends where the JSON list ends.
  template <class T, class Element>
  bool list(ondemand::value& value, int depth, std::vector<T>& out, Element&& element) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] != '[') {
      if (token[0] == '{') return failType("array", token);
      if (!checkScalar(value, token)) return false;
      if (token != "null") return failType("array", token);
      out.clear();
      return true;
    }
    std::size_t count = 0;
    bool ok = eachElement(value, depth, [&](ondemand::value& item, std::size_t index) {
      if (index >= out.size()) out.emplace_back();
      count = index + 1;
      return element(item, depth + 1, out[index]);
    });
    if (ok) out.resize(count);
    return ok;
  }

  // A map from exact keys to records: null empties it; each entry starts from a zero record and
  // replaces an earlier entry of the same key.
  template <class T>
  bool map(ondemand::value& value, int depth, std::map<std::string, T>& out) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] != '{') {
      if (token[0] == '[') return failType("object", token);
      if (!checkScalar(value, token)) return false;
      if (token != "null") return failType("object", token);
      out.clear();
      return true;
    }
    return eachField(value, depth, [&](std::string_view key, ondemand::value& member) {
      T entry{};
      if (!record(member, depth + 1, entry)) return withinKey(key);
      out.insert_or_assign(std::string(key), std::move(entry));
      return true;
    });
  }

  // One equity point: the first two numbers; further elements are only checked as JSON, and
  // missing ones are zero.
  bool point(ondemand::value& value, int depth, EquityPoint& out) {
    std::string_view token = tokenOf(value);
    if (token.empty()) return failSyntax(simdjson::TAPE_ERROR);
    if (token[0] != '[') {
      if (token[0] == '{') return failType("array", token);
      if (!checkScalar(value, token)) return false;
      return token == "null" || failType("array", token);
    }
    std::size_t count = 0;
    bool ok = eachElement(value, depth, [&](ondemand::value& item, std::size_t index) {
      count = index + 1;
      return index < out.size() ? number(item, out[index]) : skip(item, depth + 1);
    });
    for (std::size_t i = count; ok && i < out.size(); ++i) out[i] = 0;
    return ok;
  }

  // Remembers that a member failed, under its wire name.
  bool member(bool ok, std::string_view name) { return ok || within("." + std::string(name)); }

 private:
  ondemand::document& doc_;
  std::string_view input_;
  std::string scratch_;
  std::string message_;
  std::vector<std::string> path_;  // innermost first
  bool located_ = false;           // a type or range failure, reported by member path
};

// ---- the records' members, by the wire schema ----

// Reads one member or element into `out` by its type; `depth` is the level of the object or
// list that holds it.
template <schema::As as, class T>
bool readValue(Decoder& read, ondemand::value& value, int depth, T& out) {
  if constexpr (std::is_same_v<T, double>) {
    return read.number(value, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return as == schema::As::Raw ? read.raw(value, depth, out) : read.string(value, out);
  } else if constexpr (std::is_same_v<T, FlexBool> || std::is_same_v<T, FlexCount>) {
    return read.flex(value, depth, out);
  } else if constexpr (std::is_same_v<T, EquityPoint>) {
    return read.point(value, depth, out);
  } else if constexpr (schema::isOptional<T>::value) {
    // null makes it absent (before a lenient member's hook could see it); anything else fills
    // the present value or a new one.
    if (Decoder::tokenOf(value) == "null") {
      out.reset();
      return true;
    }
    if (!out) out.emplace();
    return readValue<as>(read, value, depth, *out);
  } else if constexpr (schema::isList<T>::value) {
    return read.list(value, depth, out, [&](ondemand::value& item, int itemDepth, typename T::value_type& element) {
      return readValue<as>(read, item, itemDepth, element);
    });
  } else if constexpr (schema::isMap<T>::value) {
    return read.map(value, depth, out);
  } else {
    static_assert(schema::isRecord<T>, "a member type the decoder does not know");
    return read.record(value, depth, out);
  }
}

// Fills a record from its object's members; `depth` is that object's own nesting level.
template <class Record>
bool readFields(Decoder& read, ondemand::object& object, Record& out, int depth) {
  static constexpr const auto& names = schema::names<Record>;
  return read.eachMember(object, [&](std::string_view key, ondemand::value& value) {
    int i = matchKey(key, names);
    if (i < 0) return read.skip(value, depth);
    return read.member(schema::withField<Record>(static_cast<std::size_t>(i),
                                                 [&](const auto& field) {
                                                   using Field = std::remove_cvref_t<decltype(field)>;
                                                   return readValue<Field::as>(read, value, depth,
                                                                               out.*(field.member));
                                                 }),
                       names[static_cast<std::size_t>(i)]);
  });
}

// ---- whole documents ----

// One parser per thread: it keeps its buffers between documents, and fetches run in parallel.
ondemand::parser& threadParser() {
  thread_local ondemand::parser parser;
  // Room for our own nesting bound, which the reader's checked builds enforce as well.
  thread_local bool sized = parser.allocate(4096, kMaxDepth + 1) == simdjson::SUCCESS;
  static_cast<void>(sized);
  return parser;
}

// The first byte at or after `from` that is not white space, or the end of `input`.
const char* afterSpace(std::string_view input, std::size_t from) {
  while (from < input.size() && json::isSpace(input[from])) ++from;
  return input.data() + from;
}

// Offset of the bracket that closes the value opened by the first bracket, counting brackets outside
// strings, or input.size() when the input ends first. Only used to say where a document that
// the reader refused up front went wrong.
std::size_t closingBracket(std::string_view input) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i;
    }
  }
  return input.size();
}

template <class T>
std::optional<Error> decodeBuffer(const char* data, std::size_t size, std::size_t capacity, T& out,
                                  bool repaired = false) {
  std::string_view input(data, size);
  ondemand::document doc;
  simdjson::error_code code = threadParser().iterate(data, size, capacity).get(doc);
  if (code == simdjson::UTF8_ERROR && !repaired) {
    // A typed decoder replaces invalid UTF-8 in strings by U+FFFD rather than failing; do the
    // same up front (outside strings the replacement is still a syntax error).
    std::string fixed = json::repairUtf8(input);
    fixed.reserve(fixed.size() + simdjson::SIMDJSON_PADDING);
    return decodeBuffer(fixed.data(), fixed.size(), fixed.capacity(), out, true);
  }
  if (code) {
    return Error("invalid JSON: " + std::string(syntaxText(code)));
  }
  Decoder read(doc, input);
  std::string_view token;
  if (auto error = doc.raw_json_token().get(token)) return Error("invalid JSON: " + std::string(syntaxText(error)));
  token = json::trimTrailingSpace(token);
  bool ok = true;
  if (token.empty()) {
    ok = read.failSyntax(simdjson::EMPTY);
  } else if (token[0] == '{') {
    ondemand::object object;
    if (auto error = doc.get_object().get(object)) {
      // The reader checks up front that the last token closes the top-level object, and says
      // no more than that; find out which way it does not.
      if (error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) {
        std::size_t end = closingBracket(input);
        if (end == input.size()) {
          ok = read.failSyntax(input.data() + end, "unclosed object");
        } else if (input[end] != '}') {
          ok = read.failSyntax(input.data() + end, "missing or misplaced comma, colon or bracket");
        } else {
          ok = read.failSyntax(afterSpace(input, end + 1), "unexpected data after the top-level value");
        }
      } else {
        ok = read.failSyntax(error);
      }
    } else {
      ok = readFields(read, object, out, 1);
    }
  } else if (token == "null") {
    // Reads as an empty record. Decided here from the bytes after it: the reader's is_null()
    // says false for a root null followed by exactly one white-space byte.
    const char* after = afterSpace(input, static_cast<std::size_t>(token.data() + token.size() - input.data()));
    if (after != input.data() + input.size()) ok = read.failSyntax(after, "unexpected data after the top-level value");
    if (ok) return std::nullopt;
  } else if (token[0] == '[') {
    ok = read.failType("object", token);
  } else {
    ok = read.checkScalar(token) && read.failType("object", token);
  }
  if (ok) {
    const char* after = nullptr;
    if (doc.current_location().get(after) == simdjson::SUCCESS) {
      ok = read.failSyntax(after, "unexpected data after the top-level value");
    }
  }
  if (ok) return std::nullopt;
  return Error(read.message());
}

template <class T>
std::optional<Error> decodeString(const std::string& json, T& out) {
  if (json.capacity() - json.size() >= simdjson::SIMDJSON_PADDING) {
    return decodeBuffer(json.data(), json.size(), json.capacity(), out);
  }
  simdjson::padded_string padded(json);
  return decodeBuffer(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING, out);
}

template <class T>
std::optional<Error> decodeReadable(std::string_view json, std::size_t capacity, T& out) {
  if (capacity >= json.size() && capacity - json.size() >= simdjson::SIMDJSON_PADDING) {
    return decodeBuffer(json.data(), json.size(), capacity, out);
  }
  simdjson::padded_string padded(json);
  return decodeBuffer(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING, out);
}

template <class T>
std::optional<Error> decodeView(std::string_view json, T& out) {
  simdjson::padded_string padded(json);
  return decodeBuffer(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING, out);
}

}  // namespace

std::optional<Error> decodeOps(const std::string& json, OpsData& out) { return decodeString(json, out); }
std::optional<Error> decodeOps(std::string_view json, OpsData& out) { return decodeView(json, out); }
std::optional<Error> decodePaper(const std::string& json, PaperState& out) { return decodeString(json, out); }
std::optional<Error> decodePaper(std::string_view json, PaperState& out) { return decodeView(json, out); }

std::optional<Error> decodeOps(std::string_view json, std::size_t capacity, OpsData& out) {
  return decodeReadable(json, capacity, out);
}
std::optional<Error> decodePaper(std::string_view json, std::size_t capacity, PaperState& out) {
  return decodeReadable(json, capacity, out);
}

std::size_t decodePadding() { return simdjson::SIMDJSON_PADDING; }

}  // namespace korvane::api
