// A time exactly as a cut list spells it. The double a field reads as is what the echo shows and
// what the truncating frame rule cuts; the exact value beside it is what the nearest-frame rule
// rounds, so that a time that lies on a frame (0.29 s at 48 kHz, a CUE sheet's 1/75 s) lands on
// that frame, which the double, a hair below it, would miss.
#pragma once

#include <cstdint>

// Which way a time becomes a unit (a sample frame, or a codec's block).
enum class eFramesRule {
  kTruncate,  // the tool's own: start and length each truncated, from the doubles
  kNearest,   // each time, as the exact value it spells, on its nearest unit, a half up
};

// |value| = numerator / (10^decimals × divisor) seconds, where exact is set.
struct sExactTime {
  bool exact = false;  // false: the double is all there is (hexadecimal, more than 17 significant
                       // digits, inf, nan, or no number at all)
  bool negative = false;
  std::uint64_t numerator = 0;
  int decimals = 0;           // 0 to kMaxExactDecimals
  std::uint32_t divisor = 1;  // 75 for a CUE sheet's frames, else 1
};

// The most decimals an exact time keeps: anything finer is under 10^-28 s, which no rate of
// units a second (at most 2^31) brings near half a unit, so it rounds as 0 does.
constexpr int kMaxExactDecimals = 28;

// The most significant digits a decimal may have and still be read as exactly what it spells;
// a longer one is read as the double it gives, as C's strtod reads it.
constexpr int kMaxExactDigits = 17;

// The exact time digits × 10^exponent (negative where negative is set); not exact where that
// does not fit (a positive exponent that overflows 64 bits). A value finer than
// kMaxExactDecimals is kept as an exact 0.
inline sExactTime ExactDecimal(bool negative, std::uint64_t digits, int exponent) {
  sExactTime time;
  time.negative = negative;
  time.exact = true;
  for (; exponent > 0; --exponent) {
    if (digits > UINT64_MAX / 10) return sExactTime();
    digits *= 10;
  }
  if (-exponent > kMaxExactDecimals) return time;  // numerator 0
  time.numerator = digits;
  time.decimals = -exponent;
  return time;
}

// The exact time numerator / divisor seconds (negative where negative is set), for times that
// count parts of a second that are no power of ten (a CUE sheet's 75 frames a second).
inline sExactTime ExactFraction(bool negative, std::uint64_t numerator, std::uint32_t divisor) {
  sExactTime time;
  time.exact = true;
  time.negative = negative;
  time.numerator = numerator;
  time.divisor = divisor;
  return time;
}
