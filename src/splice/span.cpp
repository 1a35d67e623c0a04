#include "splice/span.h"

#include <cmath>

#include "splice/saturating.h"

// byteRate is a 32-bit field like sampleRate, read with the same sign so that a value past
// 2^31 counts as the nonsense it is rather than as a rate of gigabytes a second.
static double SignedByteRate(const sWaveFormat& format) { return SignedFrom32(format.byteRate); }

// Units of blockAlign bytes in the given seconds, before truncation: sample frames at
// sampleRate for frame formats, whole blocks at byteRate / blockAlign for block codecs.
static double UnitsIn(double seconds, const sWaveFormat& format) {
  if (CountsSampleFrames(format)) return seconds * format.sampleRate;
  if (format.blockAlign == 0) return 0;
  return (seconds * SignedByteRate(format)) / format.blockAlign;
}

// A span runs forward only when it ends after it starts and its units have a positive size and
// rate; otherwise two negative signs could multiply a backwards span into a long one.
static bool RunsForward(const sCRange& span, const sWaveFormat& format) {
  if (!(span.cTo > span.cFrom) || format.sampleRate <= 0 || format.blockAlign <= 0) return false;
  return CountsSampleFrames(format) || SignedByteRate(format) > 0;
}

std::int64_t SpanLengthBytes(const sCRange& span, const sWaveFormat& format) {
  // A span that does not run forward has nothing to copy, so the body matches the sizes.
  if (!RunsForward(span, format)) return 0;
  const double units = UnitsIn(span.cTo - span.cFrom, format);
  return SaturatingMultiply(TruncateToUnits(units), format.blockAlign);
}

std::int64_t SpanStartBytes(const sCRange& span, const sWaveFormat& format) {
  return SaturatingMultiply(TruncateToUnits(UnitsIn(span.cFrom, format)), format.blockAlign);
}

sSpanRule SpanRuleOf(const sWaveFormat& format) {
  sSpanRule rule;
  rule.unitBytes = format.blockAlign;
  rule.runsForward = RunsForward(sCRange{0, 1}, format);
  if (CountsSampleFrames(format)) {
    rule.rate = format.sampleRate;
  } else if (format.blockAlign != 0) {
    rule.blockCodec = true;
    rule.rate = SignedByteRate(format);
    rule.blockBytes = format.blockAlign;
  }
  // A block codec with no block size has no units at all: a rate of 0 gives 0 (or nan, which
  // counts as 0) units, as UnitsIn does, and 0 bytes a unit makes any count 0 bytes anyway.
  return rule;
}

SpanList::SpanList(std::initializer_list<sCRange> spans) {
  for (const sCRange& span : spans) push_back(span);
}

void SpanList::AddBlock() {
  blocks_.emplace_back(static_cast<sCRange*>(::operator new(kBlockSpans * sizeof(sCRange))));
}
