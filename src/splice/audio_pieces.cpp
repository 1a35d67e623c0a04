#include "splice/audio_pieces.h"

#include "splice/saturating.h"

// A span's layout is the copy's: the bytes of it outside the audio are silence. Only whole units
// count: the bytes of a last unit the file cuts short hold no frame that a marker or a time
// could name.
void ForEachAudioPiece(const SpanUnits& units, std::size_t first, std::size_t last,
                       const std::function<bool(const sAudioPiece&)>& visit) {
  const sSpanRule& rule = units.Rule();
  if (rule.unitBytes <= 0) return;
  std::int64_t output = 0;
  for (std::size_t index = first; index < last; ++index) {
    const sUnitSpan span = units.At(index);
    const sSpanLayout layout = LayoutOf(span, rule);
    const std::int64_t whole = layout.count / rule.unitBytes;
    const std::int64_t at = SaturatingAdd(output, layout.silenceBefore / rule.unitBytes);
    if (whole > 0 && !visit({layout.offset / rule.unitBytes, whole, at})) return;
    output = SaturatingAdd(output, span.count);
  }
}
