// One span of the cut list and its conversion from seconds to bytes of audio.
#pragma once

#include <cstdint>
#include <vector>

#include "splice/wave_format.h"

struct sCRange {
  double cFrom = 0;  // start in seconds from the first audio byte, exactly as parsed
  double cTo = 0;    // end in seconds, on the same scale
};

// The spans of a cut list in file order.
using SpanList = std::vector<sCRange>;

// Length of the span in bytes: whole units of (cTo - cFrom) seconds, where a unit is blockAlign
// bytes (a sample frame, or a codec's block: see CountsSampleFrames); 0 for a span that does not
// run forward, held at the 64-bit limit when too long to count.
std::int64_t SpanLengthBytes(const sCRange& span, const sWaveFormat& format);

// Offset of the span's first byte from the first audio byte, whole units of cFrom seconds;
// may be negative.
std::int64_t SpanStartBytes(const sCRange& span, const sWaveFormat& format);
