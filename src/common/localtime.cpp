/*
 * Both overloads end in the platform's re-entrant conversion, which fills a tm owned by the caller
 * instead of a static one shared between threads.
 */
#include "common/localtime.h"

namespace korvane {

std::optional<std::tm> localTime(std::chrono::system_clock::time_point at) {
  return localTime(std::chrono::system_clock::to_time_t(at));
}

std::optional<std::tm> localTime(std::time_t seconds) {
  std::tm local{};
#if defined(_WIN32)
  // Takes the result first and reports success as zero, unlike the POSIX call.
  const bool converted = localtime_s(&local, &seconds) == 0;
#else
  const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
  if (!converted) return std::nullopt;
  return local;
}

}  // namespace korvane
