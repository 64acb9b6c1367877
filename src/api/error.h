#pragma once
// Failures are values: a fallible operation returns its result together with an optional Error.
#include <memory>
#include <string>
#include <utility>

namespace korvane::api {

struct Error {
  std::string text;                    // what the user reads (e.g. the offline alert's detail)
  std::shared_ptr<const Error> cause;  // the error this one wraps, if any

  Error() = default;
  explicit Error(std::string t, std::shared_ptr<const Error> c = nullptr)
      : text(std::move(t)), cause(std::move(c)) {}
};

}  // namespace korvane::api
