#include "app/general_number.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "splice/digit_chars.h"
#include "splice/little_endian.h"
#include "splice/powers_of_ten.h"

namespace {

// The slow and always exact way, for what the fast one cannot decide: to_chars rounds the
// exact binary value, as printf does.
char* WriteByToChars(double value, char* out) {
  return std::to_chars(out, out + kGeneralNumberMaxChars, value, std::chars_format::general, 6).ptr;
}

// floor(log10(2^binaryExponent)) or one off: 78913 / 2^18 is log10(2) to six digits. A
// magnitude's decimal exponent is this or one more; SixDigits mends the estimate.
int FloorLog10OfPowerOfTwo(int binaryExponent) {
  const std::int64_t product = static_cast<std::int64_t>(binaryExponent) * 78913;
  const std::int64_t scale = 1 << 18;
  return static_cast<int>(product >= 0 ? product / scale : -((-product + scale - 1) / scale));
}

// The six significant digits of a positive normal magnitude, as printf rounds them, and the
// decimal exponent of the first: magnitude ≈ digits × 10^(exponent - 5). The magnitude is
// scaled by one power of ten that a double holds exactly, in one multiplication or division,
// which IEEE arithmetic rounds correctly; rounding is monotonic and every half-integer of
// this size is a double, so the scaled value falls on the same side of each rounding boundary
// as the exact product, unless it lands on the boundary itself. That case, and a magnitude too
// small or too large for one exact power, return false, for the exact way to decide.
bool SixDigits(double magnitude, int binaryExponent, std::uint32_t& digits, int& exponent) {
  int decimal = FloorLog10OfPowerOfTwo(binaryExponent);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int shift = 5 - decimal;
    if (shift > kLargestExactPowerOfTen || shift < -kLargestExactPowerOfTen) return false;
    const double scaled =
        shift >= 0 ? magnitude * kExactPowersOfTen[shift] : magnitude / kExactPowersOfTen[-shift];
    if (scaled < 99999.5) {  // rounds to five digits or fewer: the exponent is lower
      --decimal;
      continue;
    }
    if (scaled > 999999.5) {  // rounds to seven digits or more: the exponent is higher
      ++decimal;
      continue;
    }
    // Adding 2^52 rounds to the nearest integer (in the default rounding mode, which nothing
    // here changes), which then fills the low bits: one operation where a conversion there and
    // back took three. Its distance from the scaled value is exact, and half a unit means a
    // boundary (99999.5 and 999999.5 among them).
    const double rounded = scaled + 0x1p52;
    const double off = (rounded - 0x1p52) - scaled;
    if (off == 0.5 || off == -0.5) return false;
    std::uint64_t roundedBits;
    std::memcpy(&roundedBits, &rounded, sizeof roundedBits);
    digits = static_cast<std::uint32_t>(roundedBits);
    exponent = decimal;
    return true;
  }
  return false;
}

// The six digits as characters, the first in the lowest byte, and two '0's after them.
std::uint64_t SixDigitChars(std::uint32_t digits) {
  return std::uint64_t{kDigitPairChars.chars[digits / 10000]} |
         std::uint64_t{kDigitPairChars.chars[digits / 100 % 100]} << 16 |
         std::uint64_t{kDigitPairChars.chars[digits % 100]} << 32 | std::uint64_t{0x3030} << 48;
}

// The characters' eight bytes at out, the first character first.
void PutChars(std::uint64_t chars, char* out) {
  PutLe64(reinterpret_cast<unsigned char*>(out), chars);
}

// The first count (1 to 6) of the digits, a '.' and the rest after them.
std::uint64_t WithPointAfter(std::uint64_t chars, int count) {
  const std::uint64_t before = (std::uint64_t{1} << (8 * count)) - 1;
  return (chars & before) | std::uint64_t{'.'} << (8 * count) | (chars & ~before) << 8;
}

// The digits in %g's layout for this exponent: fixed from 1e-4 up to 1e6, else d.ddddde±XX,
// with the fraction's trailing zeros dropped, and its point with them when nothing is left.
// Every piece is put as eight bytes at once, so bytes past the end returned are scratch.
char* LayOut(std::uint32_t digits, int exponent, char* out) {
  const std::uint64_t chars = SixDigitChars(digits);
  // The trailing '0's of the six are the top bytes that equal '0' (the first digit is never 0).
  const std::uint64_t offsets = (chars ^ 0x3030303030303030u) << 16;
  const int significant = 6 - __builtin_clzll(offsets) / 8;
  if (exponent < -4 || exponent >= 6) {
    PutChars(WithPointAfter(chars, 1), out);
    out += significant > 1 ? significant + 1 : 1;
    const int size = exponent < 0 ? -exponent : exponent;  // at most 27 here
    out[0] = 'e';
    out[1] = exponent < 0 ? '-' : '+';
    const std::uint16_t pair = kDigitPairChars.chars[size];
    out[2] = static_cast<char>(pair & 0xFF);
    out[3] = static_cast<char>(pair >> 8);
    return out + 4;
  }
  if (exponent < 0) {
    PutChars(0x3030303030302E30u, out);  // "0.000000"
    out += 1 - exponent;                 // "0." and the zeros after it
    PutChars(chars, out);
    return out + significant;
  }
  const int integerDigits = exponent + 1;
  if (significant <= integerDigits) {
    PutChars(chars, out);
    return out + integerDigits;
  }
  PutChars(WithPointAfter(chars, integerDigits), out);
  return out + significant + 1;
}

}  // namespace

char* WriteGeneralNumber(double value, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  if ((bits << 1) == 0) {  // +0 and -0, the commonest start of all
    if (negative) *out++ = '-';
    *out++ = '0';
    return out;
  }
  // Subnormals, infinities and NaNs are rare enough for the exact way alone.
  if (biasedExponent == 0 || biasedExponent == 0x7FF) return WriteByToChars(value, out);
  const double magnitude = negative ? -value : value;
  std::uint32_t digits = 0;
  int exponent = 0;
  if (!SixDigits(magnitude, biasedExponent - 1023, digits, exponent)) {
    return WriteByToChars(value, out);
  }
  if (negative) *out++ = '-';
  return LayOut(digits, exponent, out);
}
