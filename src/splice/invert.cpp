#include "splice/invert.h"

#include <algorithm>

#include "splice/saturating.h"

namespace {

// The audio's whole units: a part of a unit at its end is no unit to keep.
std::int64_t AudioUnits(const sSpanRule& rule) {
  return rule.unitBytes > 0 ? rule.audioBytes / rule.unitBytes : 0;
}

// Where the span ends, in units: its start and count added, but for a span whose start was held
// at the lower limit (-inf, or a start so far before the audio that no count reaches it), whose
// count can no longer say where it ends: its end is then its end time's own unit by the rule.
std::int64_t EndOf(const sUnitSpan& units, const sCRange& span, const sSpanRule& rule) {
  if (units.start != kMinBytes || units.count == 0) return SaturatingAdd(units.start, units.count);
  return rule.frames == eFramesRule::kNearest ? RoundedUnitOfDouble(span.cTo, rule)
                                              : TruncateToUnits(UnitsIn(span.cTo, rule));
}

// The span's units clipped to the audio; a span with nothing left in it is empty.
sUnitSpan Clipped(const sUnitSpan& span, std::int64_t spanEnd, std::int64_t audioUnits) {
  const std::int64_t end = std::min(spanEnd, audioUnits);
  const std::int64_t start = std::max<std::int64_t>(span.start, 0);
  if (end <= start) return {};
  return {start, end - start};
}

}  // namespace

UnitSpanList KeptPieces(SpanList& spans, const UnitCorrections& corrections,
                        const sSpanRule& rule) {
  const std::int64_t audioUnits = AudioUnits(rule);
  UnitSpanList pieces =
      UnitSpanList::InPlaceOf(spans, [&](std::size_t index, const sCRange& span) {
        const sUnitSpan* corrected = corrections.Empty() ? nullptr : corrections.Find(index);
        const sUnitSpan units = corrected != nullptr ? *corrected : UnitsOf(span, rule);
        return Clipped(units, EndOf(units, span, rule), audioUnits);
      });
  const auto byStart = [](const sUnitSpan& a, const sUnitSpan& b) { return a.start < b.start; };
  // Lists of passages to remove are usually in time order already.
  if (!std::is_sorted(pieces.begin(), pieces.end(), byStart)) {
    std::sort(pieces.begin(), pieces.end(), byStart);
  }
  // Each removed range in turn: the audio from the end of the last one up to its start is kept.
  // A kept piece is written at or before the place of the range it ends at, which has been read.
  std::size_t kept = 0;
  std::int64_t keptFrom = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const sUnitSpan removed = pieces[i];
    if (removed.count == 0) continue;
    if (removed.start > keptFrom) pieces[kept++] = {keptFrom, removed.start - keptFrom};
    keptFrom = std::max(keptFrom, removed.start + removed.count);
  }
  if (keptFrom < audioUnits) {
    if (kept < pieces.size()) {
      pieces[kept++] = {keptFrom, audioUnits - keptFrom};
    } else {
      pieces.push_back({keptFrom, audioUnits - keptFrom});
      ++kept;
    }
  }
  pieces.Shrink(kept);
  return pieces;
}
