#include "splice/span_rule.h"

sSpanRule SpanRuleOf(const sWaveFormat& format, std::int64_t audioBytes, eFramesRule frames) {
  sSpanRule rule;
  rule.frames = frames;
  rule.unitBytes = format.blockAlign;
  rule.silence = SilenceByte(format);
  rule.audioBytes = audioBytes;
  // byteRate is a 32-bit field like sampleRate, read with the same sign so that a value past
  // 2^31 counts as the nonsense it is rather than as a rate of gigabytes a second.
  const std::int32_t byteRate = SignedFrom32(format.byteRate);
  const bool frameFormat = CountsSampleFrames(format);
  // Only a positive size and rate make units: otherwise two negative signs could multiply a
  // backwards span into a long one.
  rule.runsForward = format.sampleRate > 0 && format.blockAlign > 0 && (frameFormat || byteRate > 0);
  if (frameFormat) {
    rule.rate = format.sampleRate;
    rule.unitsPerSecondNumerator = format.sampleRate;
  } else if (format.blockAlign != 0) {
    // A block codec with no block size has no units at all: a rate of 0 gives 0 (or nan, which
    // counts as 0) units, and 0 bytes a unit makes any count 0 bytes anyway.
    rule.blockCodec = true;
    rule.rate = byteRate;
    rule.blockBytes = format.blockAlign;
    rule.unitsPerSecondNumerator = byteRate;
    rule.unitsPerSecondDenominator = format.blockAlign;
  }
  return rule;
}
