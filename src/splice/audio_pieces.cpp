#include "splice/audio_pieces.h"

#include <algorithm>

#include "splice/saturating.h"

// The span rule is the copy's: a span starts and runs by SpanStartBytes and SpanLengthBytes,
// and the bytes of it outside the audio are silence. Only whole units count: the bytes of a
// last unit the file cuts short hold no frame that a marker or a time could name.
void ForEachAudioPiece(const SpanList& spans, const sSpanRule& rule, std::int64_t audioBytes,
                       const std::function<bool(const sAudioPiece&)>& visit) {
  if (rule.unitBytes <= 0) return;
  const std::int64_t audioUnits = audioBytes / rule.unitBytes;
  std::int64_t output = 0;
  for (const sCRange& span : spans) {
    const std::int64_t start = SpanStartBytes(span, rule) / rule.unitBytes;
    const std::int64_t length = SpanLengthBytes(span, rule) / rule.unitBytes;
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min(SaturatingAdd(start, length), audioUnits);
    if (to > from && !visit({from, to - from, SaturatingAdd(output, from - start)})) return;
    output = SaturatingAdd(output, length);
  }
}
