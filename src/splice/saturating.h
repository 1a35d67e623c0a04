// Byte counts in 64 bits that hold at the limits instead of overflowing, so that a size check
// further on sees a nonsense input as too large rather than as a small wrapped-around number.
#pragma once

#include <cstdint>
#include <limits>

constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinBytes = std::numeric_limits<std::int64_t>::min();

// a + b, held at the 64-bit limits.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kMaxBytes : kMinBytes;
}

// a × b, held at the 64-bit limits.
inline std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) == (b < 0) ? kMaxBytes : kMinBytes;
}
