/*
 * Checks the formatters against fixed tables and seeded random values. The tables pin the
 * boundaries between notations and units; the random runs compare six-digit output with snprintf
 * and read shortest output back through strtod.
 */
#include "common/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>

namespace korvane {
namespace {

struct GCase {
  double x;
  const char* shortest;  // "%g", shortest round-trip digits
  const char* six;       // "%.6g"
};

TEST(Format, GeneralForms) {
  // Scientific notation starts below exponent -4 and from 6 up, so 0.0001 and 123456 stay plain
  // while 0.00001 and 1e6 do not. The shortest column keeps the digits that reading back needs: 17
  // for 0.1 + 0.2, one for 5e-324.
  const GCase cases[] = {
      {3, "3", "3"},
      {2.5, "2.5", "2.5"},
      {10, "10", "10"},
      {123.4567, "123.4567", "123.457"},
      {0.000012345, "1.2345e-05", "1.2345e-05"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "1e-05"},
      {100000, "100000", "100000"},
      {123456, "123456", "123456"},
      {1e6, "1e+06", "1e+06"},
      {1234567, "1.234567e+06", "1.23457e+06"},
      {999999.5, "999999.5", "1e+06"},  // rounding carries into a new exponent
      {65000.5, "65000.5", "65000.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.3"},
      {-2.5, "-2.5", "-2.5"},
      {-0.0, "-0", "-0"},
      {0, "0", "0"},
      {1e21, "1e+21", "1e+21"},
      {1.5e-300, "1.5e-300", "1.5e-300"},
      {5e-324, "5e-324", "4.94066e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmtShortestG(c.x), c.shortest) << c.x;
    EXPECT_EQ(fmtG6(c.x), c.six) << c.x;
  }
}

// "%.6g" must agree with the C library's, which rounds the exact binary value, over the whole
// range of magnitudes the station's prices and rates can take.
TEST(Format, SixDigitsAgreesWithCOverManyValues) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int i = 0; i < 20000; ++i) {
    const double x = mantissa(rng) * std::pow(10.0, exponent(rng));
    char c[64];
    std::snprintf(c, sizeof c, "%.6g", x);
    ASSERT_EQ(fmtG6(x), c) << x;
  }
}

TEST(Format, ShortestGReadsBackAsTheSameNumber) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double x;
    do {
      // Raw bits reach subnormals and extreme exponents too; NaN must be redrawn because it never
      // equals itself.
      const auto bits = rng();
      static_assert(sizeof bits == sizeof x);
      std::memcpy(&x, &bits, sizeof x);
    } while (!std::isfinite(x));
    const std::string s = fmtShortestG(x);
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), x) << s;
  }
}

TEST(Format, Pct) {
  // Values from 0 to 1 inclusive are scaled by 100; negatives and values above 1 come back
  // unchanged, so 1 gives 100 but 1.5 stays 1.5.
  const std::pair<double, double> cases[] = {
      {0, 0}, {0.0001, 0.01}, {0.5, 50}, {1, 100}, {1.0000001, 1.0000001},
      {-0.3, -0.3}, {37.5, 37.5}, {1.5, 1.5},
  };
  for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(pct(in), out) << in;
}

TEST(Format, Age) {
  // Fractions are cut, not rounded, and from one day up the hours are dropped: 200000 seconds is
  // about 2.3 days and prints 2d. 1e300 is capped at the whole days in the largest signed 64-bit
  // count of seconds.
  const std::pair<double, const char*> cases[] = {
      {-5, "0s"},     {0, "0s"},        {59.9, "59s"},     {60, "1m"},
      {3599, "59m"},  {3600, "1h00m"},  {3661, "1h01m"},   {86399, "23h59m"},
      {86400, "1d"},  {200000, "2d"},   {NAN, "0s"},       {1e300, "106751991167300d"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(fmtAge(in), out) << in;
}

TEST(Format, CFormatGrowsPastItsSmallBuffer) {
  const std::string long_text(300, 'x');
  EXPECT_EQ(cformat("<%s>", long_text.c_str()), "<" + long_text + ">");
  EXPECT_EQ(cformat("%+.2f", -0.001), "-0.00");
  EXPECT_EQ(cformat("%+.4f%%", 0.0001 * 100), "+0.0100%");
}

}  // namespace
}  // namespace korvane
