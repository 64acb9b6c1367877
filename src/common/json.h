#pragma once
// JSON's wire rules, written once: the number grammar, string unquoting with a standard typed
// decoder's repairs, UTF-8 repair, and a small validating reader of one generic value. The feed
// documents and the appearance file are parsed by simdjson, which leaves these rules to its caller.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::json {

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

// Reads `text` as exactly one JSON value, white space around it allowed. Fails (nullopt) on any
// syntax error, on a number that overflows a double anywhere inside, and beyond kMaxDepth.
std::optional<Generic> readGeneric(std::string_view text);

}  // namespace korvane::json
