// Numbers in the fields of a cut list, as C's atof reads them, whatever the list's form: the
// general reading of one field, and the parts of it a form's one-pass reader builds on (plain
// decimals and the one correctly rounded step that gives most of them their double).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "splice/exact_time.h"
#include "splice/little_endian.h"
#include "splice/powers_of_ten.h"

// A field's number as atof reads it, in the C locale, and what else the field holds.
struct sFieldNumber {
  double value = 0;        // the number at its start, 0 if none
  sExactTime exact;        // the same number exactly as its digits spell it, where they do
  bool hasNumber = false;  // false when no number opens the field
  bool textAfter = false;  // other than white space after the number
};

// Reads the number that opens the field's size bytes (which start after any white space):
// plain decimal text by from_chars, anything else by strtod, with the same bits either way.
sFieldNumber ReadFieldNumber(const char* text, std::size_t size);

// White space as strtod passes it before a number (the C locale's isspace).
inline bool IsLeadingSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when a byte from begin to end is other than white space.
inline bool HasTextAfter(const char* begin, const char* end) {
  return std::any_of(begin, end,
                     [](char c) { return !IsLeadingSpace(static_cast<unsigned char>(c)); });
}

// A plain decimal number as its digits say: value = ±significand × 10^exponent, where
// significand is the number of all its digits, point left out, while there are at most
// kHeldDigits of them.
struct sPlainDecimal {
  bool negative = false;
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  int digits = 0;  // all digits, leading zeros too
};

// As many digits as 64 bits hold whatever they are; a number with more is left to the exact
// readers (its significand wraps around and means nothing).
constexpr int kHeldDigits = 19;

// Reads the digits at text[i] on into the number's significand, moving i past them; returns
// how many there were.
inline int ScanDigits(const char* text, std::size_t size, std::size_t& i, sPlainDecimal& number) {
  const std::size_t first = i;
  std::uint64_t significand = number.significand;
  for (; i < size; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (digit > 9) break;
    significand = significand * 10 + digit;
  }
  number.significand = significand;
  const int count = static_cast<int>(std::min<std::size_t>(i - first, 1000));
  number.digits += count;
  return count;
}

// Reads an optional '-', a run of digits and an optional '.' with a run of digits from text[i]
// on into the number, moving i past them: the part every plain decimal opens with.
inline void ScanSignedDigits(const char* text, std::size_t size, std::size_t& i,
                             sPlainDecimal& number) {
  if (i < size && text[i] == '-') {
    number.negative = true;
    ++i;
  }
  ScanDigits(text, size, i, number);
  if (i < size && text[i] == '.') {
    ++i;
    number.exponent = -ScanDigits(text, size, i, number);
  }
}

// Eight ASCII digits, the first in the lowest byte, as their number: one multiplication puts
// each pair of digits together, and two more the four pairs.
inline std::uint64_t EightDigitsValue(std::uint64_t chars) {
  std::uint64_t parts = chars - 0x3030303030303030u;
  parts = parts * 10 + (parts >> 8);  // each even byte: two digits' value
  const std::uint64_t pairs = 0x000000FF000000FFu;
  return ((parts & pairs) * 0x000F424000000064u + ((parts >> 16) & pairs) * 0x0000271000000001u) >>
         32;
}

// How many of eight characters, the first in the lowest byte, are digits before the first that
// is not. A byte is a digit when it differs from '0' by at most 9: adding 0x76 sets the top bit
// of any other difference (or it was set). A carry out of a byte that is no digit can mark the
// bytes after it too, but never one before it, and only the first one counts.
inline int LeadingDigits(std::uint64_t chars) {
  const std::uint64_t offsets = chars ^ 0x3030303030303030u;
  const std::uint64_t others = ((offsets + 0x7676767676767676u) | offsets) & 0x8080808080808080u;
  return others == 0 ? 8 : __builtin_ctzll(others) / 8;
}

// The number the first count (1 to 8) of eight characters spell: moved to the top bytes, with
// '0's before them, they are eight digits of the same value.
inline std::uint64_t LeadingDigitsValue(std::uint64_t chars, int count) {
  const int shift = 8 * (8 - count);
  return EightDigitsValue(count == 8 ? chars
                                     : (chars << shift) | (0x3030303030303030u >> (64 - shift)));
}

// Reads up to eight digits at p into the number; returns how many there were, or -1 where fewer
// than eight bytes are left to read from p.
inline int ScanEightDigits(const char* p, const char* end, sPlainDecimal& number) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
  if (end - p < 8) return -1;
  const std::uint64_t chars = ReadLe64(reinterpret_cast<const unsigned char*>(p));
  const int count = LeadingDigits(chars);
  if (count > 0) {
    number.significand = number.significand * kPowers[count] + LeadingDigitsValue(chars, count);
    number.digits += count;
  }
  return count;
}

// Reads the digit run at p into the number, eight bytes at a time; returns where the run ends,
// or null where fewer than eight bytes are left to read or the run has more digits than the
// significand holds.
inline const char* ScanDigitRun(const char* p, const char* end, sPlainDecimal& number) {
  int count = 8;
  while (count == 8) {
    count = ScanEightDigits(p, end, number);
    if (count < 0 || number.digits > kHeldDigits) return nullptr;
    p += count;
  }
  return p;
}

// The number's double when one correctly rounded operation gives it: a significand that a double
// holds exactly (up to 2^53) times or divided by a power of ten that it holds exactly (up to
// 10^22) is the correctly rounded value, the same bits as from_chars and strtod give. False
// for every other number, which the exact readers take.
inline bool ExactInOneStep(const sPlainDecimal& number, double& value) {
  if (number.digits > kHeldDigits) return false;
  if (number.significand == 0) {
    value = number.negative ? -0.0 : 0.0;
    return true;
  }
  if (number.significand > (std::uint64_t{1} << 53) || number.exponent > kLargestExactPowerOfTen ||
      number.exponent < -kLargestExactPowerOfTen) {
    return false;
  }
  const double significand = static_cast<double>(number.significand);
  const double magnitude = number.exponent >= 0 ? significand * kExactPowersOfTen[number.exponent]
                                                : significand / kExactPowersOfTen[-number.exponent];
  value = number.negative ? -magnitude : magnitude;
  return true;
}

// The exact time a plain decimal's digits spell: exact while it has at most kMaxExactDigits
// significant digits, which a significand below 10^17 of at most kHeldDigits digits has.
inline sExactTime ExactOfPlainDecimal(const sPlainDecimal& number) {
  constexpr std::uint64_t kFirstTooLong = 100000000000000000u;  // 10^kMaxExactDigits
  if (number.digits > kHeldDigits || number.significand >= kFirstTooLong) return sExactTime();
  if (number.exponent > 1000 || number.exponent < -1000) return sExactTime();
  return ExactDecimal(number.negative, number.significand, static_cast<int>(number.exponent));
}

// The exact time the decimal text spells ([+-]digits[.digits][e[+-]digits], as strtod read
// it), or not exact for any other text (hexadecimal, inf, nan) and for more than
// kMaxExactDigits significant digits (from the first digit that is not 0 to the last written).
sExactTime ExactOfDecimalText(const char* text, std::size_t size);

// Reads a plain decimal number at at (an optional '-', digits, an optional '.' and digits, no
// exponent) that one correctly rounded operation reads, as ReadFieldNumber would read it, with
// the exact time it spells, and moves at past it. False, at unmoved, for any other text and for
// a fraction that end may cut short; what follows the number is the caller's to check (only a
// blank or a delimiter ends a plain number there, never an exponent or a hex form, nor the end
// of bytes still to come).
inline bool ReadPlainNumber(const char*& at, const char* end, double& value, sExactTime& exact) {
  sPlainDecimal number;
  std::size_t i = 0;
  const std::size_t size = static_cast<std::size_t>(end - at);
  if (i < size && at[i] == '-') {
    number.negative = true;
    ++i;
  }
  // The whole part is short in almost every cut list: it is read digit by digit.
  ScanDigits(at, size, i, number);
  const char* p = at + i;
  if (p != end && *p == '.') {
    const char* const fraction = p + 1;
    p = ScanDigitRun(fraction, end, number);
    if (p == nullptr) return false;
    number.exponent = -(p - fraction);
  }
  if (number.digits == 0 || !ExactInOneStep(number, value)) return false;
  exact = ExactOfPlainDecimal(number);
  at = p;
  return true;
}
