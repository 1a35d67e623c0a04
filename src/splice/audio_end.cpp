#include "splice/audio_end.h"

#include <cmath>

namespace {

// A double that is the nearest to a whole number of units over the rate misses that unit by a
// rounding error of the product, which a few steps of its last bit make up.
constexpr int kMaxEndSteps = 64;

// Where the span ends in units by the truncating rule: its start and length each truncated.
std::int64_t TruncatedEnd(double from, double to, const sSpanRule& rule) {
  const sUnitSpan units = TruncatedUnits({from, to}, rule);
  return SaturatingAdd(units.start, units.count);
}

}  // namespace

sAudioEnd AudioEndOf(const sSpanRule& rule) {
  sAudioEnd end;
  if (!rule.runsForward || rule.unitBytes <= 0 || rule.unitsPerSecondNumerator <= 0) return end;
  end.counted = true;
  end.units = rule.audioBytes > 0 ? rule.audioBytes / rule.unitBytes : 0;
  // n units at numerator / denominator a second last n × denominator / numerator seconds.
  const std::uint64_t scaled =
      static_cast<std::uint64_t>(end.units) * static_cast<std::uint64_t>(rule.unitsPerSecondDenominator);
  end.exact = ExactFraction(false, scaled, static_cast<std::uint32_t>(rule.unitsPerSecondNumerator));
  end.seconds = static_cast<double>(scaled) / static_cast<double>(rule.unitsPerSecondNumerator);
  return end;
}

void EndAtAudioEnd(const sAudioEnd& end, const sSpanRule& rule, sCutListRecord& record) {
  record.exactTo = end.exact;
  if (!end.counted) {
    record.span.cTo = record.span.cFrom;
    return;
  }
  double to = end.seconds;
  for (int step = 0; step < kMaxEndSteps && to > record.span.cFrom &&
                     TruncatedEnd(record.span.cFrom, to, rule) < end.units;
       ++step) {
    to = std::nextafter(to, HUGE_VAL);
  }
  // A start no step brings to the end (one past the audio, say) keeps the nearest double.
  record.span.cTo = TruncatedEnd(record.span.cFrom, to, rule) == end.units ? to : end.seconds;
}
