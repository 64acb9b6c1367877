#pragma once
// JSON's wire rules, written once. Reading: the number grammar, string unquoting with a standard
// typed decoder's repairs, UTF-8 repair, and a small validating reader of one generic value or of
// an object's members, whose stricter rules are options (the appearance file is read with it); the
// feed documents are parsed by simdjson, which leaves these rules to its caller. Writing: one
// writer for every JSON text the programs make (korvane-inspect's output, the station's
// documents, the appearance file).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvane::json {

// ---------------------------------------------------------------------------------------------
// Reading

// Nesting bound for every reader in this unit; deeper input is refused instead of recursed into.
inline constexpr int kMaxDepth = 1024;

// JSON's own white space: what may surround a value (not Unicode's wider set).
constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
std::string_view trimTrailingSpace(std::string_view text);

// Length of the number literal at the start of `text` by JSON's grammar, or 0 when there is none.
std::size_t scanNumber(std::string_view text);

// Value of a number literal that scanNumber accepted in full, rounded to the nearest double; too
// small a value reads as (signed) zero. Returns false when the value overflows a double.
bool parseNumber(std::string_view literal, double& out);

// Checks that `token` is exactly one number literal and converts it as parseNumber does, in one
// pass and without parseNumber's cost for the usual short numbers.
enum class NumberRead { Ok, Malformed, OutOfRange };
NumberRead readNumber(std::string_view token, double& out);

// Decodes the string literal at the start of `text` (text[0] == '"'). Escapes are decoded; a lone
// UTF-16 surrogate escape, and each byte of invalid UTF-8, becomes U+FFFD. Returns the length of
// the literal including both quotes, or 0 when it is malformed (bad escape, raw control
// character, no closing quote). `out` is set to the text; it views `text` when nothing needed
// decoding and `scratch` otherwise.
std::size_t unquote(std::string_view text, std::string& scratch, std::string_view& out);

// `text` with each byte that does not start a valid UTF-8 sequence replaced by U+FFFD (surrogates,
// overlong forms and values above U+10FFFF are not valid).
std::string repairUtf8(std::string_view text);

// One JSON value as a dynamically typed reader would hold it. Only what the lenient decoders
// look at is kept: a string's text, a boolean, a number, and the element count of a list.
struct Generic {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::size_t elements = 0;
};

// How strictly a whole text is checked beyond JSON's grammar. The defaults are the lenient
// decoders' (readGeneric); the appearance file asks for more.
struct ReadRules {
  // Deepest nesting accepted: at most this many arrays and objects open at once.
  int maxDepth = kMaxDepth;
  // A string, number or literal counts as one more level, as a container would: with maxDepth
  // N + 1 no value stands more than N levels below the top-level value.
  bool scalarsNest = false;
  // Invalid UTF-8 anywhere fails the text, instead of reading as U+FFFD inside strings.
  bool validUtf8Only = false;
  // A number literal too large for a double fails the text; false checks its grammar only.
  bool numbersFitDouble = true;
};

// Reads `text` as exactly one JSON value, white space around it allowed. Fails (nullopt) on any
// syntax error, on a number that overflows a double anywhere inside, and beyond kMaxDepth.
std::optional<Generic> readGeneric(std::string_view text);

// Checks `text` in full under `rules` as exactly one JSON object, white space around it allowed,
// and calls member(name, value) for each of its members in order: the name unquoted (a lone
// surrogate escape as U+FFFD), the value's own text without the white space around it. Returns
// false when the text breaks a rule or its value is not an object; members before the fault may
// have been visited by then.
template <class Member>
bool readObject(std::string_view text, const ReadRules& rules, Member&& member);

namespace detail {
using MemberVisit = void (*)(void* context, std::string_view name, std::string_view value);
bool readObject(std::string_view text, const ReadRules& rules, MemberVisit visit, void* context);
}  // namespace detail

template <class Member>
bool readObject(std::string_view text, const ReadRules& rules, Member&& member) {
  return detail::readObject(
      text, rules,
      [](void* context, std::string_view name, std::string_view value) {
        (*static_cast<std::remove_reference_t<Member>*>(context))(name, value);
      },
      &member);
}

// ---------------------------------------------------------------------------------------------
// Writing

// Compact (one line) or indented by two spaces. The caller states the structure (beginObject,
// key, value ..., endObject); the writer places commas, separators and indentation. Each call
// returns the writer, so a short object reads as one chain.
class Writer {
 public:
  // Without a sink the whole text stays in text(). With one, the text goes out to it in blocks of
  // about 64 KiB as it is made (flush() sends the rest), so a document of many megabytes never
  // sits in memory whole.
  explicit Writer(bool pretty = false, std::FILE* sink = nullptr);

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  // Inside an object: the member name for the value that follows.
  Writer& key(std::string_view name);

  Writer& null();
  Writer& boolean(bool value);
  Writer& integer(std::int64_t value);
  // Shortest text that reads back as the same double. JSON has no infinity or NaN: those print
  // as null rather than as text no reader accepts.
  Writer& number(double value);
  Writer& string(std::string_view text);
  // A value that is already JSON text (a raw member). Printed without its insignificant white
  // space so that the output stays on one line; empty text prints null.
  Writer& raw(std::string_view json);

  // What has not gone to the sink yet: all of it when there is no sink.
  const std::string& text() const { return out_; }
  // The same, handed over; the writer keeps nothing of it.
  std::string take();
  // Sends what is left to the sink; false if the sink reported a write error at any point.
  bool flush();

 private:
  void beforeValue();
  void newline();
  void close(char bracket);

  void spill();

  bool pretty_;
  std::FILE* sink_;
  bool failed_ = false;
  bool afterKey_ = false;
  // One entry per open object or array: whether it has an item yet. Not vector<bool>: reaching
  // its last bit before every value cost more than placing the comma.
  std::vector<char> hasItems_;
  std::string out_;
};

// `text` as a JSON string literal, quotes included. Bytes that are not valid UTF-8 become
// U+FFFD so that the result is always valid JSON.
void appendQuoted(std::string& out, std::string_view text);

// `json` without white space outside string literals.
void appendMinified(std::string& out, std::string_view json);

}  // namespace korvane::json
