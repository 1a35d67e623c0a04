#include "splice/span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "splice/span_rule.h"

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

// Start and length bytes of the span as the run cuts it by the format's rule.
std::int64_t StartBytes(const sCRange& span, const sWaveFormat& format,
                        eFramesRule frames = eFramesRule::kTruncate) {
  const sSpanRule rule = SpanRuleOf(format, 0, frames);
  return UnitBytes(UnitsOf(span, rule).start, rule);
}

std::int64_t LengthBytes(const sCRange& span, const sWaveFormat& format,
                         eFramesRule frames = eFramesRule::kTruncate) {
  const sSpanRule rule = SpanRuleOf(format, 0, frames);
  return UnitBytes(UnitsOf(span, rule).count, rule);
}

// The truncating arithmetic spelt out on the format's fields, step by step as the tool has
// always cut: the rule worked out once a run must give every span these bytes.
namespace reference {

double SignedByteRate(const sWaveFormat& format) { return SignedFrom32(format.byteRate); }

double UnitsIn(double seconds, const sWaveFormat& format) {
  if (CountsSampleFrames(format)) return seconds * format.sampleRate;
  if (format.blockAlign == 0) return 0;
  return (seconds * SignedByteRate(format)) / format.blockAlign;
}

bool RunsForward(const sCRange& span, const sWaveFormat& format) {
  if (!(span.cTo > span.cFrom) || format.sampleRate <= 0 || format.blockAlign <= 0) return false;
  return CountsSampleFrames(format) || SignedByteRate(format) > 0;
}

std::int64_t LengthBytes(const sCRange& span, const sWaveFormat& format) {
  if (!RunsForward(span, format)) return 0;
  return SaturatingMultiply(TruncateToUnits(UnitsIn(span.cTo - span.cFrom, format)),
                            format.blockAlign);
}

std::int64_t StartBytes(const sCRange& span, const sWaveFormat& format) {
  return SaturatingMultiply(TruncateToUnits(UnitsIn(span.cFrom, format)), format.blockAlign);
}

}  // namespace reference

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
    EXPECT_EQ(StartBytes(span, format), c.start) << c.shows;
    EXPECT_EQ(LengthBytes(span, format), c.length) << c.shows;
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
    EXPECT_EQ(StartBytes(span, format), c.start) << c.shows;
    EXPECT_EQ(LengthBytes(span, format), c.length) << c.shows;
  }
}

// The rule a run works out once must give every span the bytes the format's own arithmetic
// gives it: any format field (signs, zeros, extensible with and without the standard GUID) and
// any time.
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
    ASSERT_EQ(StartBytes(span, format), reference::StartBytes(span, format)) << i;
    ASSERT_EQ(LengthBytes(span, format), reference::LengthBytes(span, format)) << i;
  }
}

TEST(SpanBytes, AreWholeFramesWithinOneFrameOfTheTimes) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 10000; ++i) {
    const sWaveFormat format = Format(8000 + next() % 184000, 1 + next() % 32);
    const sCRange span{(next() % 100000) / 997.0, (next() % 100000) / 991.0};
    const std::int64_t length = LengthBytes(span, format);
    const std::int64_t start = StartBytes(span, format);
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

// The nearest rule rounds each time's exact value to its nearest unit, a half going up, so times
// on frames give those frames and spans that meet in the list meet in the audio.
TEST(NearestUnits, PutsEachExactTimeOnItsNearestUnit) {
  struct {
    const char* shows;
    std::uint16_t formatTag;
    std::int32_t sampleRate;
    std::uint32_t byteRate;
    std::int32_t blockAlign;
    double seconds;
    sExactTime exact;
    std::int64_t unit;
  } cases[] = {
      {"0.29 s at 48 kHz is frame 13920, which truncation misses", 1, 48000, 0, 4, 0.29,
       ExactDecimal(false, 29, -2), 13920},
      {"1.1 s at 48 kHz", 1, 48000, 0, 4, 1.1, ExactDecimal(false, 11, -1), 52800},
      {"half a frame goes up", 1, 8000, 0, 2, 0.0000625, ExactDecimal(false, 625, -7), 1},
      {"minus half a frame goes up to 0", 1, 8000, 0, 2, -0.0000625, ExactDecimal(true, 625, -7),
       0},
      {"minus one and a half frames go up to minus one", 1, 100, 0, 4, -0.015,
       ExactDecimal(true, 15, -3), -1},
      {"just under half a frame goes down", 1, 8000, 0, 2, 0.0000624,
       ExactDecimal(false, 624, -7), 0},
      {"a CUE frame is 1/75 s exactly", 1, 44100, 0, 4, 1.0 / 75, ExactFraction(false, 1, 75),
       588},
      {"a CUE time of 2:03:45 at 48 kHz", 1, 48000, 0, 4, 123.6, ExactFraction(false, 9270, 75),
       5932800},
      {"a positive exponent", 1, 44100, 0, 4, 1500, ExactDecimal(false, 15, 2), 66150000},
      {"IMA ADPCM blocks at byteRate / blockAlign a second", 0x11, 44100, 22125, 1024, 1,
       ExactDecimal(false, 1, 0), 22},
      {"a double-only time by the double's own value", 1, 3, 0, 2, 0.5, sExactTime(), 2},
      {"a double-only time just under a half", 1, 2, 0, 2, std::nextafter(0.25, 0.0),
       sExactTime(), 0},
      {"nan has no units", 1, 44100, 0, 4, kNan, sExactTime(), 0},
      {"an infinite time is held at the limit", 1, 44100, 0, 4, kInf, sExactTime(), kMax},
      {"minus infinity too", 1, 44100, 0, 4, -kInf, sExactTime(), kMin},
      {"a time past the 64-bit count is held at the limit", 1, 192000, 0, 4, 1e17,
       ExactDecimal(false, 1, 17), kMax},
      {"a rate of zero has no units", 1, 0, 0, 4, 1, ExactDecimal(false, 1, 0), 0},
  };
  for (const auto& c : cases) {
    sWaveFormat format = Format(c.sampleRate, c.blockAlign);
    format.formatTag = c.formatTag;
    format.byteRate = c.byteRate;
    const sSpanRule rule = SpanRuleOf(format, 0, eFramesRule::kNearest);
    EXPECT_EQ(NearestUnit(c.seconds, c.exact, rule), c.unit) << c.shows;
  }
}

// Every frame k of the common rates, spelt as the decimal k / rate is, lands on frame k; a list
// of spans that meet covers every frame once.
TEST(NearestUnits, TimesOnFramesGiveThoseFramesAndMeetingSpansTile) {
  struct {
    std::int32_t rate;
    std::uint64_t step;      // frames whose time is a finite decimal: multiples of this
    std::uint64_t perStep;   // step / rate = perStep / 10^decimals
    int decimals;
  } rates[] = {{48000, 3, 625, 7}, {44100, 441, 1, 2}, {8000, 1, 125, 6}, {96000, 3, 3125, 8}};
  for (const auto& r : rates) {
    const sSpanRule rule = SpanRuleOf(Format(r.rate, 4), 0, eFramesRule::kNearest);
    std::int64_t covered = 0;
    for (std::uint64_t k = 0; k < 200000; k += r.step) {
      const sExactTime time = ExactDecimal(false, k / r.step * r.perStep, -r.decimals);
      const double seconds = static_cast<double>(k) / r.rate;
      ASSERT_EQ(NearestUnit(seconds, time, rule), static_cast<std::int64_t>(k)) << r.rate << " " << k;
      const sExactTime next = ExactDecimal(false, (k / r.step + 1) * r.perStep, -r.decimals);
      const sUnitSpan span = NearestUnits({seconds, static_cast<double>(k + r.step) / r.rate},
                                          time, next, rule);
      ASSERT_EQ(span.start, covered) << r.rate << " " << k;
      covered += span.count;
    }
    EXPECT_EQ(covered % static_cast<std::int64_t>(r.step), 0);
  }
}

TEST(NearestUnits, ASpanThatDoesNotRunForwardIsEmpty) {
  const sSpanRule rule = SpanRuleOf(Format(100, 4), 0, eFramesRule::kNearest);
  EXPECT_EQ(NearestUnits({2, 1}, ExactDecimal(false, 2, 0), ExactDecimal(false, 1, 0), rule),
            (sUnitSpan{200, 0}));
  EXPECT_EQ(NearestUnits({1, 1.004}, ExactDecimal(false, 1, 0), ExactDecimal(false, 1004, -3), rule),
            (sUnitSpan{100, 0}));
  EXPECT_EQ(NearestUnits({-1, 1}, ExactDecimal(true, 1, 0), ExactDecimal(false, 1, 0), rule),
            (sUnitSpan{-100, 200}));
  // A time that is no number gives no units, as under the truncating rule, from the record's
  // times and from the doubles alone: nan is not the unit 0 to copy from or up to.
  const sCRange noNumber[] = {{kNan, 1}, {1, kNan}, {kNan, kInf}, {-kInf, kNan}, {kNan, kNan}};
  for (const sCRange& span : noNumber) {
    EXPECT_EQ(NearestUnits(span, sExactTime(), sExactTime(), rule).count, 0)
        << span.cFrom << "," << span.cTo;
    EXPECT_EQ(UnitsOf(span, rule).count, 0) << span.cFrom << "," << span.cTo;
    EXPECT_EQ(UnitsOf(span, SpanRuleOf(Format(100, 4), 0, eFramesRule::kTruncate)).count, 0)
        << span.cFrom << "," << span.cTo;
  }
}

// Under the nearest rule a span's units come from its exact times where those differ from its
// doubles'; the list keeps those few beside the spans, and the one accessor hands them out.
TEST(SpanUnits, TakesTheCorrectedUnitsWhereTheExactTimesMovedThem) {
  const sSpanRule rule = SpanRuleOf(Format(100, 4), 1000, eFramesRule::kNearest);
  const SpanList spans = {{0, 1}, {0.005, 0.015}, {2, 3}};
  UnitCorrections corrections;
  corrections.Add(1, {1, 1});
  const SpanUnits units(spans, corrections, rule);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units.At(0), (sUnitSpan{0, 100}));
  EXPECT_EQ(units.At(1), (sUnitSpan{1, 1}));
  EXPECT_EQ(units.At(2), (sUnitSpan{200, 100}));
  EXPECT_EQ(units.LayoutAt(2).offset, 800);
  EXPECT_EQ(corrections.Find(2), nullptr);
}

TEST(SpanLayout, PutsSilenceWhereTheSpanLeavesTheAudio) {
  struct {
    const char* shows;
    sUnitSpan units;
    sSpanLayout layout;
  } cases[] = {
      {"wholly inside", {10, 5}, {0, 40, 20, 0}},
      {"before the audio", {-3, 5}, {12, 0, 8, 0}},
      {"wholly before", {-10, 5}, {20, -20, 0, 0}},
      {"past the end", {248, 5}, {0, 992, 8, 12}},
      {"wholly past the end", {300, 5}, {20, 1200, 0, 0}},
      {"over the whole audio", {-1, 252}, {4, 0, 1000, 4}},
      {"empty", {10, 0}, {0, 40, 0, 0}},
      {"at the lowest start", {kMin, 1}, {4, kMin + 4, 0, 0}},
  };
  const sSpanRule rule = SpanRuleOf(Format(100, 4), 1000);
  for (const auto& c : cases) {
    const sSpanLayout layout = LayoutOf(c.units, rule);
    EXPECT_EQ(layout.silenceBefore, c.layout.silenceBefore) << c.shows;
    EXPECT_EQ(layout.offset, c.layout.offset) << c.shows;
    EXPECT_EQ(layout.count, c.layout.count) << c.shows;
    EXPECT_EQ(layout.silenceAfter, c.layout.silenceAfter) << c.shows;
  }
}

// The nearest unit worked out every way the rule has (the double's unit confirmed, a 64-bit
// division, 128 bits) must be floor(v × rate + 1/2) of the exact value, here worked out by a
// long division of its own.
TEST(NearestUnits, AgreeWithTheExactFractionWhicheverWayTheyAreWorkedOut) {
  __extension__ typedef __int128 Wide;
  std::mt19937_64 random(99);
  const std::int32_t rates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 7, 1};
  for (int i = 0; i < 300000; ++i) {
    sWaveFormat format = Format(rates[random() % 9], 4);
    if (random() % 5 == 0) {
      format.formatTag = 0x11;
      format.byteRate = static_cast<std::uint32_t>(1000 + random() % 100000);
      format.blockAlign = static_cast<std::int32_t>(1 + random() % 4096);
    }
    const sSpanRule rule = SpanRuleOf(format, 0, eFramesRule::kNearest);
    const bool negative = random() % 4 == 0;
    const int decimals = static_cast<int>(random() % 21);
    const std::uint64_t digits = random() % (random() % 2 ? 1000000 : 100000000000000000u);
    const bool cue = random() % 6 == 0;
    const sExactTime exact = cue ? ExactFraction(negative, digits % 100000000, 75)
                                 : ExactDecimal(negative, digits, -decimals);
    const double denominator =
        cue ? 75.0 : std::pow(10.0, static_cast<double>(exact.decimals));
    const double seconds = (negative ? -1.0 : 1.0) * static_cast<double>(exact.numerator) / denominator;
    // floor((±2·n·num + d·den) / (2·d·den)) by hand, d = 10^decimals × divisor.
    Wide d = exact.divisor;
    for (int k = 0; k < exact.decimals; ++k) d *= 10;
    const Wide a = static_cast<Wide>(exact.numerator) * rule.unitsPerSecondNumerator;
    const Wide b = d * rule.unitsPerSecondDenominator;
    const Wide s = (negative ? -2 * a : 2 * a) + b;
    const Wide t = 2 * b;
    Wide q = s / t;
    if (s % t != 0 && s < 0) q -= 1;
    // Held at the 64-bit limits, as every count of units is.
    if (q > kMax) q = kMax;
    if (q < kMin) q = kMin;
    ASSERT_EQ(NearestUnit(seconds, exact, rule), static_cast<std::int64_t>(q))
        << (negative ? "-" : "") << exact.numerator << "/10^" << exact.decimals << "/"
        << exact.divisor << " at " << rule.unitsPerSecondNumerator << "/"
        << rule.unitsPerSecondDenominator;
  }
}
