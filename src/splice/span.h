// One span of the cut list and its conversion from seconds to bytes of audio.
#pragma once

#include <cstdint>

#include "splice/wave_header.h"

struct sCRange {
  double cFrom = 0;  // start in seconds from the first audio byte, exactly as parsed
  double cTo = 0;    // end in seconds, on the same scale
};

// Length of the span in bytes: whole frames of (cTo - cFrom) seconds, never negative.
std::int64_t SpanLengthBytes(const sCRange& span, const sWaveFormat& format);

// Offset of the span's first byte from the first audio byte, on a frame boundary; may be negative.
std::int64_t SpanStartBytes(const sCRange& span, const sWaveFormat& format);

// a + b for byte counts, held at the 64-bit limits instead of overflowing.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);
