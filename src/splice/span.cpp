#include "splice/span.h"

#include <cmath>
#include <limits>

static constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();
static constexpr std::int64_t kMinBytes = std::numeric_limits<std::int64_t>::min();

// Frames are the product truncated toward zero; a product that is not a number of any size
// (nan or inf from the cut list) counts as no frames, and one past 64 bits is held at the limit.
static std::int64_t TruncateToFrames(double product) {
  if (!std::isfinite(product)) return 0;
  if (product >= 9223372036854775808.0) return kMaxBytes;
  if (product <= -9223372036854775808.0) return kMinBytes;
  return static_cast<std::int64_t>(product);
}

static std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) == (b < 0) ? kMaxBytes : kMinBytes;
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kMaxBytes : kMinBytes;
}

std::int64_t SpanLengthBytes(const sCRange& span, const sWaveFormat& format) {
  const double seconds = span.cTo - span.cFrom;
  const double product = seconds * format.sampleRate;
  const std::int64_t length = SaturatingMultiply(TruncateToFrames(product), format.blockAlign);
  // A span that ends before it starts has nothing to copy, so the body matches the sizes.
  return length < 0 ? 0 : length;
}

std::int64_t SpanStartBytes(const sCRange& span, const sWaveFormat& format) {
  const double product = format.sampleRate * span.cFrom;
  return SaturatingMultiply(TruncateToFrames(product), format.blockAlign);
}
