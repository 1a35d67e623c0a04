// The %g writer against the C library's printf, the independent reference for the notation.
#include "app/general_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// printf's %g. A NaN is "nan" with its sign, as glibc prints it: MinGW's printf leaves the sign
// out, and the program prints the same on every system.
std::string PrintfG(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Written(double value) {
  char text[kGeneralNumberMaxChars];
  return std::string(text, WriteGeneralNumber(value, text));
}

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Checks value and the few doubles either side of it, both signs; false at the first mismatch.
bool MatchesAround(double value, int neighbours) {
  double below = value;
  double above = value;
  for (int step = 0; step <= neighbours; ++step) {
    for (double x : {below, above, -below, -above}) {
      const std::string expected = PrintfG(x);
      if (Written(x) != expected) {
        ADD_FAILURE() << "%.17g of " << x << ": wrote " << Written(x) << ", printf " << expected;
        return false;
      }
    }
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
  }
  return true;
}

}  // namespace

TEST(WriteGeneralNumber, WritesWhatPrintfGWritesForAwkwardValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {
      0.0, -0.0, 1, -1, 30, -2.5, 0.1, 1.0 / 3, 2.0 / 3, 44100, 3599.99997732426, 62.5,
      // where the fixed form starts and stops, and the digits that round across them
      0.0001, 0.00009999995, 0.000099999949999, 0.0000999995, 999999, 999999.4, 999999.5,
      999999.50000000001, 1e6, 9.999995, 9.9999949999999, 99999.95, 0.9999995, 1e-5, 1e5, 123456,
      1234567,
      // ties at the sixth digit that a double holds exactly: halves go to even, as in printf
      1234565, 1234575, 100000.5, 100001.5, 9999995, 0.5, 2.5e-5, 123456.5, 123457.5,
      // the ends of the range one exact power of ten reaches, and past them
      1e-17, 9.99999e-18, 1e-18, 1e27, 9.999995e27, 1e28, 1e22, 1e23,
      // tiny, huge and subnormal
      1e-300, 1e300, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324,
      1.5e-310,
      // not numbers
      inf, -inf, nan, -nan};
  for (double value : values) EXPECT_EQ(Written(value), PrintfG(value)) << "%.17g " << value;
  for (double value : values) EXPECT_EQ(Written(-value), PrintfG(-value)) << "%.17g " << -value;
}

// Each rounding boundary of six digits at every decimal exponent the fast way covers and a
// few beyond, and a few doubles either side: where a scaled value could land on the wrong side.
TEST(WriteGeneralNumber, WritesWhatPrintfGWritesAtRoundingBoundaries) {
  std::mt19937_64 random(20261224);
  for (int exponent = -24; exponent <= 34; ++exponent) {
    const std::uint32_t leads[] = {99999, 100000, 999999,
                                   100000 + static_cast<std::uint32_t>(random() % 900000),
                                   100000 + static_cast<std::uint32_t>(random() % 900000)};
    for (std::uint32_t lead : leads) {
      char text[48];
      std::snprintf(text, sizeof text, "%u.5e%d", lead, exponent - 5);  // lead.5 × 10^(e-5)
      ASSERT_TRUE(MatchesAround(std::strtod(text, nullptr), 4)) << text;
      std::snprintf(text, sizeof text, "%ue%d", lead, exponent - 5);  // a value exactly shown
      ASSERT_TRUE(MatchesAround(std::strtod(text, nullptr), 2)) << text;
    }
  }
  // Ties a double holds exactly: (2d + 1) × 10^s / 2, six-digit d, as long as it is exact.
  for (int s = 0; s <= 12; ++s) {
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t odd = 2 * (100000 + random() % 900000) + 1;
      const double tie = static_cast<double>(odd) * std::pow(10.0, s) / 2;
      ASSERT_TRUE(MatchesAround(tie, 1)) << odd << " x 10^" << s << " / 2";
    }
  }
}

TEST(WriteGeneralNumber, WritesWhatPrintfGWritesOverARandomSweep) {
  std::mt19937_64 random(20261223);
  for (int i = 0; i < 1500000; ++i) {
    // Any bit pattern (every exponent, subnormals, nan payloads), and every exponent the fast
    // way takes with a random significand, and times as cut lists give them.
    const double values[] = {
        FromBits(random()),
        FromBits((static_cast<std::uint64_t>(1023 - 60 + random() % 150) << 52) | (random() >> 12)),
        static_cast<double>(random() % 200000000) / 44100,
        static_cast<double>(random() % 100000000000) / 1e9 - (random() % 4 == 0 ? 50 : 0)};
    for (double value : values) {
      const std::string expected = PrintfG(value);
      ASSERT_EQ(Written(value), expected) << "%.17g " << value;
    }
  }
}
