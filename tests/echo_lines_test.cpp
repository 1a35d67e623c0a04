// The span echo's lines against the C library's printf, the independent reference for the
// standard streams' default format.
#include "app/echo_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The echo of the spans as the blocks give it, checking that each block is whole lines within
// the bound.
Bytes Echoed(const SpanList& spans) {
  Bytes text;
  MakeEchoBlocks(spans, [&text](const char* block, std::size_t size) {
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, kEchoBlockBytes);
    EXPECT_EQ(block[size - 1], '\n') << "a block of whole lines";
    text.append(block, size);
  });
  return text;
}

// %g of the value. A NaN is "nan" with its sign, as glibc prints it: MinGW's printf leaves the
// sign out, and the program prints the same on every system.
Bytes PrintfG(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The echo of these values, each once as cFrom and once as cTo, line for line as %g prints them:
// the C library's printf is the independent reference for the standard streams' format.
void ExpectEchoedAsPrintfG(const std::vector<double>& values) {
  SpanList spans;
  Bytes expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double cTo = values[values.size() - 1 - i];
    spans.push_back({values[i], cTo});
    expected += "cFrom = " + PrintfG(values[i]) + "\ncTo = " + PrintfG(cTo) + "\n";
  }
  const Bytes printed = Echoed(spans);
  // Line by line, so that a mismatch names the value rather than a megabyte of text.
  std::size_t at = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      const std::size_t end = expected.find('\n', at);
      ASSERT_EQ(printed.substr(at, end + 1 - at), expected.substr(at, end + 1 - at))
          << "value " << (side == 0 ? values[i] : values[values.size() - 1 - i]);
      at = end + 1;
    }
  }
  EXPECT_EQ(printed.size(), expected.size());
}

}  // namespace

TEST(EchoLines, PrintsWhatPrintfGPrintsForAwkwardValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ExpectEchoedAsPrintfG(
      {0.0, -0.0, 1, -1, 30, -2.5, 0.1, 1.0 / 3, 2.0 / 3, 44100, 3599.99997732426,
       // where the exponent form starts and stops
       0.0001, 0.00009999995, 0.000099999949999, 999999, 999999.4, 999999.5, 1e6, -1e6,
       // ties at the sixth digit, exact in binary: halves round to even, as printf does
       1234565, 1234575, 100000.5, 100001.5, 9999995, -9999995, 0.1234565, 2.5e-5,
       // tiny, huge and subnormal
       1e-300, -1e-300, 1e300, 1.7976931348623157e308, -1.7976931348623157e308,
       2.2250738585072014e-308, 4.9406564584124654e-324, -4.9406564584124654e-324, 1.5e-310,
       // not numbers
       inf, -inf, nan, -nan});
}

TEST(EchoLines, PrintsWhatPrintfGPrintsOverARandomSweep) {
  std::mt19937_64 random(20261223);
  std::vector<double> values;
  for (int i = 0; i < 10000; ++i) {
    // Any bit pattern (every exponent, subnormals, nan payloads) and times as cut lists give
    // them: a frame count over a sample rate, and decimals of up to nine places.
    const std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(static_cast<double>(random() % 200000000) / 44100);
    values.push_back(static_cast<double>(random() % 100000000000) / 1e9 -
                     (random() % 4 == 0 ? 50 : 0));
  }
  ExpectEchoedAsPrintfG(values);
}

TEST(EchoLines, PrintsEachSpanInTheDefaultStreamFormat) {
  const SpanList spans = {{0, 30}, {62.5, 0.125}, {62.123456, 1e-05}, {1234567, -2}};
  EXPECT_EQ(Echoed(spans),
            Lines({"cFrom = 0", "cTo = 30", "cFrom = 62.5", "cTo = 0.125", "cFrom = 62.1235",
                   "cTo = 1e-05", "cFrom = 1.23457e+06", "cTo = -2"}));
}

TEST(EchoLines, HandsOverBlocksOfWholeLinesInListOrder) {
  // Spans whose lines are of every length, enough of them to fill many blocks.
  SpanList spans;
  Bytes expected;
  for (int i = 0; i < 20000; ++i) {
    const double from = i % 3 == 0 ? -1.0 / (i + 1) : i * 1.25;
    spans.push_back({from, 1e300 / (i + 1)});
    char text[80];
    std::snprintf(text, sizeof text, "cFrom = %g\ncTo = %g\n", from, 1e300 / (i + 1));
    expected += text;
  }
  std::vector<std::size_t> sizes;
  MakeEchoBlocks(spans, [&sizes](const char*, std::size_t size) { sizes.push_back(size); });
  ASSERT_GT(sizes.size(), 2u);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    EXPECT_GT(sizes[i], kEchoBlockBytes - 64) << "block " << i << ": all but the last nearly full";
  }
  EXPECT_EQ(Echoed(spans), expected);
}
