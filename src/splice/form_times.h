// Times as the other cut-list forms write them: subtitle clocks (SRT's "00:01:02,500", WebVTT's
// "01:02.500"), a CUE sheet's "MM:SS:FF" of 75 frames a second, and fields of seconds (LosslessCut,
// Kaldi). Each is read to the double the text reads as and the exact value it spells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "splice/digit_chars.h"
#include "splice/exact_time.h"
#include "splice/field_number.h"
#include "splice/little_endian.h"

// A time as read: the double (what the echo shows and the truncating rule cuts), the exact value
// where the text spells one, and whether a part stands past its range, which still counts.
struct sFormTime {
  double seconds = 0;
  sExactTime exact;
  bool partOver = false;  // minutes or seconds of 60 or more; a CUE time's frames of 75 or more
};

// The exact value of a plain decimal number (an optional sign, digits with at most one '.', an
// optional exponent), which must be the whole text: exact where it has at most kMaxExactDigits
// significant digits and its exponent fits (see ExactDecimal); not exact for any other text.
sExactTime ExactOfDecimal(const char* text, std::size_t size);

// Reads a clock time at at, as ReadClockTime does, of any layout.
bool ReadAnyClockTime(const char*& at, const char* end, sFormTime& time);


// The layouts nearly every subtitle clock has, "01:02:03,004" (SRT, and WebVTT with hours)
// and "02:03.004" (WebVTT without), read in one go: the eight bytes "HH:MM:SS" (or "MM:SS.ff")
// at once, their colons put aside and the rest checked to be digits as the .ktl reader checks
// eight digits; false for any other text, which the general reading takes.
inline bool ReadUsualClock(const char*& at, const char* end, sFormTime& time) {
  const char* const p = at;
  if (end - p < 9) return false;
  const std::uint64_t chars = ReadLe64(reinterpret_cast<const unsigned char*>(p));
  // Bytes 2 and 5 (the lowest byte first) are the marks: "HH:MM:SS" has two colons, then the
  // decimal sign at byte 8; "MM:SS.ff" a colon and the decimal sign.
  constexpr std::uint64_t kMarks = 0x0000FF0000FF0000u;
  const std::uint64_t marks = chars & kMarks;
  const bool hours = marks == 0x00003A00003A0000u;
  if (hours ? end - p < 12 || (p[8] != ',' && p[8] != '.')
            : marks != 0x00002C00003A0000u && marks != 0x00002E00003A0000u) {
    return false;
  }
  // The other bytes must be digits: with the marks made '0's, all eight are.
  const std::uint64_t digits = (chars & ~kMarks) | (0x3030303030303030u & kMarks);
  if (LeadingDigits(digits) != 8) return false;
  const char* const fraction = hours ? p + 9 : p + 6;
  const char* const after = fraction + 3;
  if (after > end || !IsDecimalDigit(fraction[0]) || !IsDecimalDigit(fraction[1]) ||
      !IsDecimalDigit(fraction[2]))
    return false;
  // A longer run of digits goes the general way.
  if (after != end && IsDecimalDigit(*after)) return false;
  const std::uint64_t d = digits - 0x3030303030303030u;
  auto two = [d](int byte) {
    return static_cast<unsigned>((d >> (8 * byte)) & 0xFF) * 10 +
           static_cast<unsigned>((d >> (8 * byte + 8)) & 0xFF);
  };
  const unsigned first = two(0);
  const unsigned second = two(3);
  const unsigned third = hours ? two(6) : 0;
  const unsigned hour = hours ? first : 0;
  const unsigned minute = hours ? second : first;
  const unsigned second60 = hours ? third : second;
  const unsigned thousandths = static_cast<unsigned>(fraction[0] - '0') * 100 +
                               static_cast<unsigned>(fraction[1] - '0') * 10 +
                               static_cast<unsigned>(fraction[2] - '0');
  const std::uint64_t numerator =
      (static_cast<std::uint64_t>(hour) * 3600 + minute * 60 + second60) * 1000 + thousandths;
  time.seconds = static_cast<double>(numerator) / 1000;
  time.exact.exact = true;
  time.exact.negative = false;
  time.exact.numerator = numerator;
  time.exact.decimals = 3;
  time.exact.divisor = 1;
  time.partOver = second60 >= 60 || (hours && minute >= 60);
  at = after;
  return true;
}

// Reads a clock time at at: "M:SS" or "H:MM:SS", each part a run of digits, then where there is
// one a fraction after '.' or ',' (SRT writes a comma); moves at past it. False, at unmoved,
// where no such time opens the text before end.
inline bool ReadClockTime(const char*& at, const char* end, sFormTime& time) {
  return ReadUsualClock(at, end, time) || ReadAnyClockTime(at, end, time);
}

// Reads a CUE sheet's "MM:SS:FF" at at, its frames 1/75 s each, and moves at past it; false, at
// unmoved, where the text does not open with three parts of at most nine digits each.
bool ReadCueTime(const char*& at, const char* end, sFormTime& time);

// Reads a whole field of seconds (white space around it allowed): a number as atof reads it, or
// a colon time as a .ktl field reads it. False where the field holds anything else or nothing.
bool ReadSecondsField(const char* text, std::size_t size, sFormTime& time);
