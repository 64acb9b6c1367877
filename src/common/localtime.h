#pragma once
// Local calendar time: one home for the status line's clock and the fatal log line.
#include <chrono>
#include <ctime>
#include <optional>

namespace korvane {

// `at` in the local time zone, or nothing when the platform cannot convert it.
std::optional<std::tm> localTime(std::chrono::system_clock::time_point at);
// The same for whole Unix seconds, which reach further than the clock's own time points (those
// count nanoseconds in 64 bits and end in the year 2262).
std::optional<std::tm> localTime(std::time_t seconds);

}  // namespace korvane
