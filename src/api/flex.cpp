// The lenient flag and count decoders. Both take one member's raw JSON text and never fail.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "api/records.h"
#include "common/json.h"
#include "common/text.h"

namespace korvane::api {
namespace {

using json::Generic;

bool isTrueWord(std::string_view text) {
  constexpr std::string_view words[] = {"true", "1", "yes", "on"};
  for (std::string_view word : words) {
    if (equalsAsciiNoCase(text, word)) return true;
  }
  return false;
}

// Truncates toward zero; values beyond the int64 range saturate (a double never holds NaN here).
std::int64_t truncateCount(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63, exactly representable
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

bool FlexBool::UnmarshalJSON(std::string_view raw) {
  value = false;
  std::optional<Generic> decoded = json::readGeneric(raw);
  if (!decoded) return true;
  switch (decoded->kind) {
    case Generic::Kind::String: value = isTrueWord(trimSpace(decoded->string)); break;
    case Generic::Kind::Boolean: value = decoded->boolean; break;
    case Generic::Kind::Number: value = decoded->number != 0; break;
    default: break;  // null, objects and lists
  }
  return true;
}

bool FlexCount::UnmarshalJSON(std::string_view raw) {
  value = 0;
  std::string_view text = trimSpace(raw);
  std::optional<Generic> decoded = json::readGeneric(text);
  if (!decoded) return true;
  if (text.starts_with('[')) {
    value = static_cast<std::int64_t>(decoded->elements);
  } else if (decoded->kind == Generic::Kind::Number) {
    value = truncateCount(decoded->number);
  }
  return true;
}

}  // namespace korvane::api
