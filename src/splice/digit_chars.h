// Decimal digits as characters in whole words: a number's digits are made in a register and put
// in place by one eight-byte store, the first character in the lowest byte (little-endian
// order, whatever the host's), where a byte at a time or a copy through memory costs more than
// the rest of the line they are written into.
#pragma once

#include <cstdint>

// Whether the character is an ASCII decimal digit, whatever the locale takes for one.
inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The characters of 0 to 99 as two digits, the first in the lower byte.
struct sDigitPairChars {
  std::uint16_t chars[100];
  constexpr sDigitPairChars() : chars() {
    for (int i = 0; i < 100; ++i) {
      chars[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    }
  }
};
inline constexpr sDigitPairChars kDigitPairChars;

// The four digits of a value below 10^4, leading zeros and all, the first in the lowest byte.
inline std::uint32_t FourDigitChars(std::uint32_t value) {
  return std::uint32_t{kDigitPairChars.chars[value / 100]} |
         std::uint32_t{kDigitPairChars.chars[value % 100]} << 16;
}

// The eight digits of a value below 10^8, leading zeros and all, the first in the lowest byte.
inline std::uint64_t EightDigitChars(std::uint32_t value) {
  const std::uint64_t high = FourDigitChars(value / 10000);
  const std::uint64_t low = FourDigitChars(value % 10000);
  return high | low << 32;
}
