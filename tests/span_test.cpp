#include "splice/span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

sWaveFormat Format(std::int32_t sampleRate, std::int32_t blockAlign) {
  sWaveFormat format;
  format.sampleRate = sampleRate;
  format.blockAlign = blockAlign;
  return format;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(SpanBytes, FollowsTheFrameArithmetic) {
  struct {
    const char* shows;
    double cFrom, cTo;
    std::int32_t sampleRate, blockAlign;
    std::int64_t start, length;
  } cases[] = {
      {"start and length truncated separately", 0.375, 0.5, 100, 4, 148, 48},
      {"whole seconds are exact", 1, 3, 8, 2, 16, 32},
      {"empty span", 2, 2, 44100, 4, 352800, 0},
      {"half a frame truncates to none", 0, 0.01, 50, 2, 0, 0},
      {"the typical first span", 0, 30, 44100, 4, 0, 5292000},
      {"the typical second span", 62.5, 65, 44100, 4, 11025000, 441000},
      {"negative start stays negative", -0.5, 0.5, 100, 4, -200, 400},
      {"end before start has no length", 45, 0, 100, 4, 18000, 0},
      {"negative blockAlign", 0, 1, 100, -4, 0, 0},
      {"negative sampleRate", 1, 2, -100, 4, -400, 0},
      {"past 2 GiB", 3600, 3700, 192000, 24, 16588800000, 460800000},
      {"past the 64-bit range saturates", 0, 1e300, 48000, 4, 0, kMax},
      {"far before the audio saturates", -1e300, -1e300, 48000, 4, kMin, 0},
      {"nan start gives nothing", kNan, 10, 100, 4, 0, 0},
      {"nan end gives nothing", 0, kNan, 100, 4, 0, 0},
      {"infinite end gives no length", 0, kInf, 100, 4, 0, 0},
      {"infinite start", kInf, kInf, 100, 4, 0, 0},
  };
  for (const auto& c : cases) {
    const sCRange span{c.cFrom, c.cTo};
    const sWaveFormat format = Format(c.sampleRate, c.blockAlign);
    EXPECT_EQ(SpanStartBytes(span, format), c.start) << c.shows;
    EXPECT_EQ(SpanLengthBytes(span, format), c.length) << c.shows;
  }
}

TEST(SpanBytes, MatchesThirtyTwoBitStepsWithinTheirRange) {
  // Random spans inside the 32-bit range give what int32 arithmetic gives.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 10000; ++i) {
    const sWaveFormat format = Format(8000 + next() % 184000, 1 + next() % 32);
    const sCRange span{(next() % 100000) / 997.0, (next() % 100000) / 991.0};
    const std::int32_t frames =
        static_cast<std::int32_t>((span.cTo - span.cFrom) * format.sampleRate);
    const std::int32_t startFrames = static_cast<std::int32_t>(format.sampleRate * span.cFrom);
    const std::int32_t length = frames * format.blockAlign;
    EXPECT_EQ(SpanLengthBytes(span, format), length < 0 ? 0 : length);
    EXPECT_EQ(SpanStartBytes(span, format), startFrames * format.blockAlign);
  }
}

TEST(SaturatingAdd, HoldsAtTheLimits) {
  EXPECT_EQ(SaturatingAdd(1, 2), 3);
  EXPECT_EQ(SaturatingAdd(kMax, 1), kMax);
  EXPECT_EQ(SaturatingAdd(kMin, -1), kMin);
}
