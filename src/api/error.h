#pragma once
// Failures are values: a fallible operation returns its result together with an optional Error.
#include <memory>
#include <string>
#include <utility>

namespace korvane::api {

struct Error {
  std::string text;  // what the user reads (e.g. the offline alert's detail)

  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}
};

}  // namespace korvane::api
