// Times as the other cut-list forms write them: each read to the double a .ktl field of the same
// seconds reads as (strtod's) and to the exact value it spells.
#include "splice/form_times.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The exact value as "numerator/10^decimals/divisor", "-" in front where negative, or
// "inexact".
std::string Shown(const sExactTime& time) {
  if (!time.exact) return "inexact";
  return std::string(time.negative ? "-" : "") + std::to_string(time.numerator) + "e-" +
         std::to_string(time.decimals) + "/" + std::to_string(time.divisor);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(ExactOfDecimal, IsExactUpToSeventeenSignificantDigits) {
  struct {
    const char* text;
    const char* exact;
  } cases[] = {
      {"1.5", "15e-1/1"},
      {"0.29", "29e-2/1"},
      {"-0.5", "-5e-1/1"},
      {"+2", "2e-0/1"},
      {"1.500", "1500e-3/1"},  // trailing zeros count as written
      {"0.000123", "123e-6/1"},
      {"12345678901234567", "12345678901234567e-0/1"},
      {"1234567890123456.7", "12345678901234567e-1/1"},
      {"123456789012345678", "inexact"},  // 18 digits
      // 17 digits, all past 28 decimals: an exact 0, as no rate brings it near half a unit.
      {"0.000000000000000000000000000012345678901234567", "0e-0/1"},
      {"1e3", "1000e-0/1"},
      {"1.5e-3", "15e-4/1"},
      {"1e19", "10000000000000000000e-0/1"},
      {"1e20", "inexact"},  // past 64 bits
      {"0", "0e-0/1"},
      {"0.0e400", "0e-0/1"},
      {"0x10", "inexact"},
      {"inf", "inexact"},
      {"nan", "inexact"},
      {"1.5x", "inexact"},
      {"1e", "inexact"},
      {".", "inexact"},
      {"", "inexact"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(ExactOfDecimal(c.text, std::strlen(c.text))), c.exact) << c.text;
  }
}

TEST(ReadClockTime, ReadsSubtitleClocksToTheirExactValueAndStrtodsDouble) {
  struct {
    const char* text;
    std::size_t used;     // 0: no clock time
    const char* seconds;  // the same value as a decimal, for strtod
    const char* exact;
    bool partOver;
  } cases[] = {
      {"00:00:01,500", 12, "1.5", "1500e-3/1", false},
      {"00:00:01.500", 12, "1.5", "1500e-3/1", false},
      {"01:02:03,004 -->", 12, "3723.004", "3723004e-3/1", false},
      {"12:34.567", 9, "754.567", "754567e-3/1", false},  // WebVTT without hours
      {"100:00:00,000", 13, "360000", "360000000e-3/1", false},
      {"99:99:99,999", 12, "362439.999", "362439999e-3/1", true},
      {"00:61:00,000", 12, "3660", "3660000e-3/1", true},
      {"00:00:05", 8, "5", "5e-0/1", false},
      {"00:00:05,", 8, "5", "5e-0/1", false},  // a separator without digits is not read
      {"0:00:00,1234567891", 18, "0.1234567891", "1234567891e-10/1", false},  // long fraction
      {"1234567890123:00:00,000", 23, "4444444404442800", "inexact", false},
      {"99999999999999999999:00:00,5", 28, "359999999999999999996400.5", "inexact", false},
      {"5", 0, "", "", false},
      {"a:00:00", 0, "", "", false},
      {"", 0, "", "", false},
  };
  for (const auto& c : cases) {
    const char* at = c.text;
    sFormTime time;
    const bool read = ReadClockTime(at, c.text + std::strlen(c.text), time);
    EXPECT_EQ(read, c.used > 0) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(at - c.text), c.used) << c.text;
    if (!read) continue;
    EXPECT_TRUE(SameBits(time.seconds, std::strtod(c.seconds, nullptr))) << c.text;
    EXPECT_EQ(Shown(time.exact), c.exact) << c.text;
    EXPECT_EQ(time.partOver, c.partOver) << c.text;
  }
  // A hundred digits of hours: read, noted nowhere, held as the double it is.
  const std::string hundred = std::string(100, '9') + ":00:00,000";
  const char* at = hundred.data();
  sFormTime time;
  ASSERT_TRUE(ReadClockTime(at, hundred.data() + hundred.size(), time));
  EXPECT_EQ(at, hundred.data() + hundred.size());
  EXPECT_FALSE(time.exact.exact);
  EXPECT_GT(time.seconds, 1e100);
}

TEST(ReadCueTime, CountsSeventyFiveFramesASecond) {
  struct {
    const char* text;
    bool read;
    double seconds;
    std::uint64_t frames;
    bool partOver;
  } cases[] = {
      {"00:00:00", true, 0, 0, false},
      {"01:02:03", true, 62.04, 4653, false},
      {"00:02:37", true, 187.0 / 75, 187, false},
      {"74:59:74", true, 337499.0 / 75, 337499, false},
      {"00:00:75", true, 1, 75, true},
      {"00:60:00", true, 60, 4500, true},
      {"1:2:3", true, 62.04, 4653, false},
      {"00:00", false, 0, 0, false},
      {"00:00:0x", true, 0, 0, false},  // the caller checks that the whole word was read
      {"1234567890:00:00", false, 0, 0, false},
      {"aa:00:00", false, 0, 0, false},
  };
  for (const auto& c : cases) {
    const char* at = c.text;
    sFormTime time;
    EXPECT_EQ(ReadCueTime(at, c.text + std::strlen(c.text), time), c.read) << c.text;
    if (!c.read) continue;
    EXPECT_TRUE(SameBits(time.seconds, c.seconds)) << c.text;
    EXPECT_TRUE(time.exact.exact);
    EXPECT_EQ(time.exact.numerator, c.frames) << c.text;
    EXPECT_EQ(time.exact.divisor, 75u);
    EXPECT_EQ(time.partOver, c.partOver) << c.text;
  }
}

TEST(ReadSecondsField, ReadsANumberOrAColonTimeAndNothingElse) {
  struct {
    const char* text;
    bool read;
    const char* seconds;
    const char* exact;
  } cases[] = {
      {"56.9568", true, "56.9568", "569568e-4/1"},
      {" 70 ", true, "70", "70e-0/1"},
      {"1e-7", true, "1e-7", "1e-7/1"},
      {"0.30000000000000004", true, "0.30000000000000004", "30000000000000004e-17/1"},
      {"-1", true, "-1", "-1e-0/1"},
      {"00:00:27.184", true, "27.184", "27184e-3/1"},
      {"1:75", true, "135", "135e-0/1"},
      {"0x1p3", true, "8", "inexact"},
      {"inf", true, "inf", "inexact"},
      {"", false, "", ""},
      {"  ", false, "", ""},
      {"5 s", false, "", ""},
      {"start", false, "", ""},
      {"1:02x", false, "", ""},
  };
  for (const auto& c : cases) {
    sFormTime time;
    EXPECT_EQ(ReadSecondsField(c.text, std::strlen(c.text), time), c.read) << c.text;
    if (!c.read) continue;
    EXPECT_TRUE(SameBits(time.seconds, std::strtod(c.seconds, nullptr))) << c.text;
    EXPECT_EQ(Shown(time.exact), c.exact) << c.text;
  }
}
