#include "splice/span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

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
      {"negative blockAlign, backwards span", 1, 0.5, 8000, -32768, -262144000, 0},
      {"negative rate and align, backwards span", 1, 0.5, -100, -4, 400, 0},
      {"zero sampleRate", 0, 1, 0, 4, 0, 0},
      {"zero blockAlign", 1, 2, 100, 0, 0, 0},
      {"past 2 GiB", 3600, 3700, 192000, 24, 16588800000, 460800000},
      {"past the 64-bit range saturates", 0, 1e300, 48000, 4, 0, kMax},
      {"an infinite product saturates too", 0, 1e305, 48000, 4, 0, kMax},
      {"far before the audio saturates", -1e300, -1e300, 48000, 4, kMin, 0},
      {"nan start gives nothing", kNan, 10, 100, 4, 0, 0},
      {"nan end gives nothing", 0, kNan, 100, 4, 0, 0},
      {"infinite end saturates", 0, kInf, 100, 4, 0, kMax},
      {"infinite start saturates, no length", kInf, kInf, 100, 4, kMax, 0},
      {"minus infinity to zero", -kInf, 0, 100, 4, kMin, kMax},
  };
  for (const auto& c : cases) {
    const sCRange span{c.cFrom, c.cTo};
    const sWaveFormat format = Format(c.sampleRate, c.blockAlign);
    EXPECT_EQ(SpanStartBytes(span, format), c.start) << c.shows;
    EXPECT_EQ(SpanLengthBytes(span, format), c.length) << c.shows;
    EXPECT_EQ(SpanStartBytes(span, SpanRuleOf(format)), c.start) << c.shows << ", by the rule";
    EXPECT_EQ(SpanLengthBytes(span, SpanRuleOf(format)), c.length) << c.shows << ", by the rule";
  }
}

// A block codec's blockAlign is a block of many samples: spans are whole blocks at
// byteRate / blockAlign blocks a second, start and length truncated separately.
TEST(SpanBytes, CountsWholeBlocksForOtherFormats) {
  struct {
    const char* shows;
    std::uint16_t formatTag;  // 0xFFFE alone: extensible without a known code
    double cFrom, cTo;
    std::int32_t sampleRate;
    std::uint32_t byteRate;
    std::int32_t blockAlign;
    std::int64_t start, length;
  } cases[] = {
      {"IMA ADPCM, 21.6 blocks a second", 0x11, 1, 2, 44100, 22125, 1024, 21 * 1024, 21 * 1024},
      {"start and length truncated separately", 0x11, 0.5, 1.5, 44100, 22125, 1024, 10 * 1024,
       21 * 1024},
      {"MS ADPCM, stereo", 0x2, 0, 0.25, 44100, 44622, 1024, 0, 10 * 1024},
      {"extensible without a known code", kTagExtensible, 2, 3, 44100, 176400, 4, 352800, 176400},
      {"less than a block is nothing", 0x11, 0, 0.04, 44100, 22125, 1024, 0, 0},
      {"negative start", 0x11, -1, 1, 44100, 22125, 1024, -21 * 1024, 43 * 1024},
      {"zero byteRate", 0x11, 0, 1, 44100, 0, 1024, 0, 0},
      {"byteRate past 2^31 is negative", 0x11, 1, 0.5, 44100, 0x80000000u, 1024, -2147483648, 0},
      {"negative blockAlign, backwards span", 0x11, 1, 0.5, 44100, 22125, -32768, 0, 0},
      {"zero blockAlign", 0x11, 1, 2, 44100, 22125, 0, 0, 0},
      {"zero sampleRate", 0x11, 1, 2, 0, 22125, 1024, 21 * 1024, 0},
      {"infinite end saturates", 0x11, 0, kInf, 44100, 22125, 1024, 0, kMax},
      {"an infinite product saturates", 0x11, 0, 1e305, 44100, 0xFFFFFFF, 1024, 0, kMax},
      {"nan gives nothing", 0x11, kNan, 1, 44100, 22125, 1024, 0, 0},
  };
  for (const auto& c : cases) {
    const sCRange span{c.cFrom, c.cTo};
    sWaveFormat format = Format(c.sampleRate, c.blockAlign);
    format.formatTag = c.formatTag;
    format.byteRate = c.byteRate;
    EXPECT_EQ(SpanStartBytes(span, format), c.start) << c.shows;
    EXPECT_EQ(SpanLengthBytes(span, format), c.length) << c.shows;
    EXPECT_EQ(SpanStartBytes(span, SpanRuleOf(format)), c.start) << c.shows << ", by the rule";
    EXPECT_EQ(SpanLengthBytes(span, SpanRuleOf(format)), c.length) << c.shows << ", by the rule";
  }
}

// The rule a run works out once must give every span the bytes the format gives it: any format
// field (signs, zeros, extensible with and without the standard GUID) and any time.
TEST(SpanBytes, TheRuleGivesWhatTheFormatGives) {
  std::mt19937_64 random(20261224);
  const std::uint16_t tags[] = {kCodePcm, kCodeFloat, kCodeALaw, kCodeMuLaw,
                                0x11,     0x2,        0x55,      kTagExtensible};
  const std::int32_t fields[] = {
      0, 1, -1, 2, 4, 1024, 8000, 44100, -44100, 2147483647, -2147483647 - 1};
  const double times[] = {0, -0.0, 1e-9, 0.5, 62.5, -3, 1e300, -1e300, 1e-320, kInf, -kInf, kNan};
  const auto pick = [&random](std::size_t count) {
    return static_cast<std::size_t>(random() % count);
  };
  const auto time = [&] {
    if (pick(3) == 0) return times[pick(sizeof times / sizeof times[0])];
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return pick(2) == 0 ? value : static_cast<double>(random() % 100000000) / 997.0;
  };
  for (int i = 0; i < 200000; ++i) {
    sWaveFormat format;
    format.formatTag = tags[pick(sizeof tags / sizeof tags[0])];
    format.sampleRate = pick(2) == 0 ? fields[pick(sizeof fields / sizeof fields[0])]
                                     : static_cast<std::int32_t>(random());
    format.byteRate =
        pick(2) == 0 ? static_cast<std::uint32_t>(fields[pick(sizeof fields / sizeof fields[0])])
                     : static_cast<std::uint32_t>(random());
    format.blockAlign = static_cast<std::int16_t>(pick(2) == 0 ? fields[pick(6)] : random());
    if (format.formatTag == kTagExtensible) {
      // The standard GUID's tail with a random code, or a broken tail.
      static const unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      format.extra.assign(24, 0);
      format.extra[0] = 22;
      format.extra[8] = static_cast<unsigned char>(pick(8));
      std::memcpy(format.extra.data() + 10, kGuidTail, sizeof kGuidTail);
      if (pick(2) == 0) format.extra[23] = 0x70;
    }
    const sCRange span{time(), time()};
    const sSpanRule rule = SpanRuleOf(format);
    ASSERT_EQ(SpanStartBytes(span, rule), SpanStartBytes(span, format)) << i;
    ASSERT_EQ(SpanLengthBytes(span, rule), SpanLengthBytes(span, format)) << i;
  }
}

TEST(SpanBytes, AreWholeFramesWithinOneFrameOfTheTimes) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 10000; ++i) {
    const sWaveFormat format = Format(8000 + next() % 184000, 1 + next() % 32);
    const sCRange span{(next() % 100000) / 997.0, (next() % 100000) / 991.0};
    const std::int64_t length = SpanLengthBytes(span, format);
    const std::int64_t start = SpanStartBytes(span, format);
    const double frames = (span.cTo - span.cFrom) * format.sampleRate;
    const double startFrames = span.cFrom * format.sampleRate;
    ASSERT_EQ(length % format.blockAlign, 0) << i;
    ASSERT_EQ(start % format.blockAlign, 0) << i;
    if (span.cTo <= span.cFrom) {
      ASSERT_EQ(length, 0) << i;
    } else {
      ASSERT_GT(length / format.blockAlign, frames - 1) << i;
      ASSERT_LE(length / format.blockAlign, frames) << i;
    }
    ASSERT_GT(start / format.blockAlign, startFrames - 1) << i;
    ASSERT_LE(start / format.blockAlign, startFrames) << i;
  }
}

TEST(SpanList, HoldsSpansInOrderAcrossBlocks) {
  // Past two block boundaries, with the first span's address kept to show nothing moved.
  const std::size_t count = 2 * SpanList::kBlockSpans + 3;
  SpanList spans;
  EXPECT_TRUE(spans.empty());
  spans.push_back({-1, 0.5});
  const sCRange* first = &spans[0];
  for (std::size_t i = 1; i < count; ++i) {
    spans.push_back({static_cast<double>(i), static_cast<double>(i) + 0.5});
  }
  EXPECT_FALSE(spans.empty());
  ASSERT_EQ(spans.size(), count);
  EXPECT_EQ(&spans[0], first) << "a span stays where it was put";
  EXPECT_EQ(spans[0].cFrom, -1);
  std::size_t seen = 0;
  for (const sCRange& span : spans) {
    if (seen > 0) {
      EXPECT_EQ(span.cFrom, static_cast<double>(seen)) << "span " << seen;
    }
    EXPECT_EQ(span.cTo, static_cast<double>(seen) + 0.5) << "span " << seen;
    ++seen;
  }
  EXPECT_EQ(seen, count);
  const SpanList listed = {{1, 2}, {3, 4}};
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].cFrom, 3);
}
