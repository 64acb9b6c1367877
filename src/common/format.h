#pragma once
// Formatting in the printf manner, with correct rounding of the exact binary value, the
// shortest-form "%g" the station's numbers are shown with, ages and ratios: one home for every
// unit. Pure functions: no palette, no toolkit.
#include <string>
#include <string_view>

namespace korvane {

// printf into a std::string. The format must be a literal the caller controls.
#if defined(__GNUC__)
#define KORVANE_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define KORVANE_PRINTF_LIKE
#endif
std::string cformat(const char* format, ...) KORVANE_PRINTF_LIKE;

// "%g" in its shortest form: the fewest significant digits that read back as the same double,
// in exponent form (at least two exponent digits) when the decimal exponent is below -4 or 6 or
// more. 2.5 -> "2.5", 3 -> "3", 1e6 -> "1e+06", 1.2345e-05 -> "1.2345e-05". (C's %g rounds to
// six digits instead, which would show 1234567.5 as 1.23457e+06.)
std::string fmtShortestG(double x);

// "%.6g": at most six significant digits, trailing zeros dropped, exponent form as above.
std::string fmtG6(double x);

// A ratio-or-percentage as a percentage: (0, 1] is a ratio (0.5 -> 50, 1 -> 100); everything
// else passes through unchanged (0, negatives, 1.5, 37.5).
double pct(double x);

// An age in seconds as "%ds", "%dm", "%dh%02dm" or "%dd" (whole units, remainders dropped).
std::string fmtAge(double seconds);

}  // namespace korvane
