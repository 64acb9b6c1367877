#pragma once
// Text helpers shared by the decoders and the cards. UTF-8 in, UTF-8 out.
#include <string_view>

namespace korvane {

// `text` without leading and trailing Unicode white space: ASCII space, tab, newline, carriage
// return, vertical tab and form feed, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000. Invalid UTF-8 is not white space and stops the trim.
std::string_view trimSpace(std::string_view text);

// ASCII case folding, for the wire's fixed words (member names, header names, flag words). Bytes
// outside A-Z, including every byte of a non-ASCII character, are left alone, whatever the
// process's locale says.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool equalsAsciiNoCase(std::string_view a, std::string_view b);
bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix);

// Whether `text` reads as `word`, a fixed lower-case ASCII word (a member name, "spot", "sell"),
// once its letter case is set aside. Only a few characters outside ASCII change case onto an
// ASCII letter, so no Unicode tables are needed:
//   - Fold, simple case folding (comparing ignoring case): ASCII letters, U+017F LATIN SMALL
//     LETTER LONG S as 's' and U+212A KELVIN SIGN as 'k';
//   - Lower, lower-case mapping (comparing in lower case): ASCII letters and U+212A as 'k'; U+017F
//     is already lower case, and U+0130's lower case is 'i' with a combining dot, not 'i'.
// Invalid UTF-8 matches nothing.
enum class CaseRule { Fold, Lower };
bool equalsIgnoringCase(std::string_view text, std::string_view word, CaseRule rule);

}  // namespace korvane
