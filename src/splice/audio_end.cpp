#include "splice/audio_end.h"

sAudioEnd AudioEndOf(const sSpanRule& rule) {
  sAudioEnd end;
  if (!rule.runsForward || rule.unitBytes <= 0 || rule.unitsPerSecondNumerator <= 0) return end;
  end.counted = true;
  end.units = rule.audioBytes > 0 ? rule.audioBytes / rule.unitBytes : 0;
  // n units at numerator / denominator a second last n × denominator / numerator seconds.
  const std::uint64_t scaled = static_cast<std::uint64_t>(end.units) *
                               static_cast<std::uint64_t>(rule.unitsPerSecondDenominator);
  end.exact =
      ExactFraction(false, scaled, static_cast<std::uint32_t>(rule.unitsPerSecondNumerator));
  end.seconds = static_cast<double>(scaled) / static_cast<double>(rule.unitsPerSecondNumerator);
  return end;
}

void EndAtAudioEnd(const sAudioEnd& end, sCutListRecord& record) {
  record.span.cTo = end.seconds;
  record.exactTo = end.exact;
}

sUnitSpan UnitsToAudioEnd(const sCutListRecord& record, const sAudioEnd& end,
                          const sSpanRule& rule) {
  sUnitSpan units = UnitsOfRecord(record.span, record.exactFrom, record.exactTo, rule);
  units.count = end.counted && units.start < end.units ? end.units - units.start : 0;
  return units;
}
