#include "splice/audio_end.h"

#include <cmath>

namespace {

// The double a step can take at most to reach the unit the truncation missed: a product of a
// few ulps off falls short of a whole unit by at most a few steps of the time's last bit.
constexpr int kMaxEndSteps = 64;

// Units of the span from..to by the truncating rule, start and length each truncated.
std::int64_t TruncatedEndUnits(double from, double to, const sSpanRule& rule) {
  const std::int64_t start = TruncateToUnits(UnitsIn(from, rule));
  return SaturatingAdd(start, TruncateToUnits(UnitsIn(to - from, rule)));
}

}  // namespace

sAudioEnd AudioEndOf(const sWaveFormat& format, std::int64_t audioBytes) {
  sAudioEnd end;
  end.rule = SpanRuleOf(format);
  if (!end.rule.runsForward || end.rule.unitBytes <= 0) return end;
  end.counted = true;
  end.units = audioBytes > 0 ? audioBytes / end.rule.unitBytes : 0;
  const std::uint64_t units = static_cast<std::uint64_t>(end.units);
  if (end.rule.blockCodec) {
    // Blocks come byteRate / blockAlign a second: n blocks last n × blockAlign / byteRate.
    const std::uint64_t bytes = units * static_cast<std::uint64_t>(end.rule.unitBytes);
    end.exact = ExactFraction(false, bytes, static_cast<std::uint32_t>(end.rule.rate));
    end.seconds = static_cast<double>(bytes) / end.rule.rate;
  } else {
    end.exact = ExactFraction(false, units, static_cast<std::uint32_t>(end.rule.rate));
    end.seconds = static_cast<double>(units) / end.rule.rate;
  }
  return end;
}

void EndAtAudioEnd(const sAudioEnd& end, sCutListRecord& record) {
  record.exactTo = end.exact;
  if (!end.counted) {
    record.span.cTo = record.span.cFrom;
    return;
  }
  double to = end.seconds;
  for (int step = 0; step < kMaxEndSteps && to > record.span.cFrom &&
                     TruncatedEndUnits(record.span.cFrom, to, end.rule) < end.units;
       ++step) {
    to = std::nextafter(to, HUGE_VAL);
  }
  // A time no step brings to the end keeps the nearest double.
  record.span.cTo =
      TruncatedEndUnits(record.span.cFrom, to, end.rule) == end.units ? to : end.seconds;
}
