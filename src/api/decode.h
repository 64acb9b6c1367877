#pragma once
// Whole-document decoding of the station's two documents, with the rules of a standard typed JSON
// decoder (the station's documents come from such encoders): keys matched exactly, else ignoring
// letter case; the last of duplicate keys wins; absent or null members keep their zero value;
// unknown keys ignored; a wrong JSON type in a plain member, malformed JSON anywhere, or anything
// but white space after the top-level value fails the whole document.
#include <optional>
#include <string>
#include <string_view>

#include "api/error.h"
#include "api/records.h"

namespace korvane::api {

// Decode one whole document into `out`, which must be a fresh, empty record. On failure the
// returned Error's text says where and what went wrong (member path and the type found); `out`
// is then partly filled and must be dropped.
//
// The std::string overloads decode in place when the string has spare capacity for the parser's
// padding (the feed client reserves it); the string_view overloads copy the text once.
std::optional<Error> decodeOps(const std::string& json, OpsData& out);
std::optional<Error> decodeOps(std::string_view json, OpsData& out);
std::optional<Error> decodePaper(const std::string& json, PaperState& out);
std::optional<Error> decodePaper(std::string_view json, PaperState& out);

// In place over text in a buffer that stays readable for `capacity` bytes from its start
// (capacity ≥ size + decodePadding()), such as a mapped file; copies once otherwise.
std::optional<Error> decodeOps(std::string_view json, std::size_t capacity, OpsData& out);
std::optional<Error> decodePaper(std::string_view json, std::size_t capacity, PaperState& out);

// Bytes of spare capacity a body buffer needs for in-place decoding.
std::size_t decodePadding();

}  // namespace korvane::api
