#include "splice/span.h"

#include <algorithm>
#include <cmath>

#include "splice/saturating.h"

namespace {

// GCC and clang have 128-bit integers on every target this builds for.
__extension__ typedef unsigned __int128 Wide;

// 10^count for count up to kMaxExactDecimals, which 128 bits hold with room to spare.
Wide PowerOfTen(int count) {
  Wide power = 1;
  for (int i = 0; i < count; ++i) power *= 10;
  return power;
}

// The value, held at the 64-bit limits.
std::int64_t Held(Wide magnitude, bool negative) {
  const Wide limit = negative ? Wide{1} << 63 : (Wide{1} << 63) - 1;
  if (magnitude >= limit) return negative ? kMinBytes : kMaxBytes;
  const std::int64_t value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

// floor(v × rate + 1/2) for v = ±numerator / denominator seconds and rate units a second as
// unitsNumerator / unitsDenominator: with a = numerator × unitsNumerator and
// b = denominator × unitsDenominator it is floor((±2a + b) / 2b), worked out in whole numbers.
// Both products stay below 2^116 for the sizes callers pass (numerators below 2^64, rates below
// 2^31, denominators below 10^28 × 2^32, unit sizes below 2^15).
std::int64_t RoundHalfUp(bool negative, Wide numerator, Wide denominator, const sSpanRule& rule) {
  // Short decimals, nearly every time a list holds, fit in 64 bits, which divide far faster.
  std::uint64_t a64 = 0;
  std::uint64_t b64 = 0;
  if (numerator < (Wide{1} << 62) && denominator < (Wide{1} << 62) &&
      !__builtin_mul_overflow(static_cast<std::uint64_t>(numerator),
                              static_cast<std::uint64_t>(rule.unitsPerSecondNumerator), &a64) &&
      !__builtin_mul_overflow(static_cast<std::uint64_t>(denominator),
                              static_cast<std::uint64_t>(rule.unitsPerSecondDenominator), &b64) &&
      a64 < (std::uint64_t{1} << 61) && b64 < (std::uint64_t{1} << 61)) {
    if (!negative) return static_cast<std::int64_t>((2 * a64 + b64) / (2 * b64));
    if (2 * a64 <= b64) return 0;
    return -static_cast<std::int64_t>((2 * a64 - b64 + 2 * b64 - 1) / (2 * b64));
  }
  const Wide a = numerator * static_cast<Wide>(rule.unitsPerSecondNumerator);
  const Wide b = denominator * static_cast<Wide>(rule.unitsPerSecondDenominator);
  if (!negative) return Held((2 * a + b) / (2 * b), false);
  // -a/b + 1/2 is not negative while 2a <= b: it rounds to 0; below, to minus the ceiling.
  if (2 * a <= b) return 0;
  const Wide above = 2 * a - b;
  return Held((above + 2 * b - 1) / (2 * b), true);
}

// The nearest unit of a double's own binary value, m × 2^e exactly.
std::int64_t NearestUnitOfDouble(double seconds, const sSpanRule& rule) {
  if (std::isnan(seconds)) return 0;
  const bool negative = std::signbit(seconds);
  if (std::isinf(seconds)) return negative ? kMinBytes : kMaxBytes;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(seconds), &exponent);
  // fraction × 2^53 is a whole number below 2^53: the double is that × 2^(exponent - 53).
  const Wide mantissa = static_cast<Wide>(std::ldexp(fraction, 53));
  const int power = exponent - 53;
  if (mantissa == 0) return 0;
  if (power >= 0) {
    // A whole number of seconds, 2^63 s or more past exponent 10: far past any count of units.
    if (power > 10) return negative ? kMinBytes : kMaxBytes;
    return RoundHalfUp(negative, mantissa << power, 1, rule);
  }
  // Under 2^53 × 2^-96 s (about 10^-13 s), no rate comes near half a unit.
  if (-power > 96) return 0;
  return RoundHalfUp(negative, mantissa, Wide{1} << -power, rule);
}

// The unit nearest the exact time, worked out in 64 bits where its products fit there: the unit
// the double rounds to (candidate) where the exact value confirms it, as it does for nearly
// every time, which costs two multiplications where the division costs far more; else by the
// division. False, with nothing worked out, where the products do not fit.
bool NearestUnitIn64Bits(std::int64_t candidate, const sExactTime& exact, const sSpanRule& rule,
                         std::int64_t& unit) {
  static constexpr std::uint64_t kPowersOfTen[] = {
      1u,           10u,           100u,           1000u,           10000u,
      100000u,      1000000u,      10000000u,      100000000u,      1000000000u,
      10000000000u, 100000000000u, 1000000000000u, 10000000000000u, 100000000000000u,
      1000000000000000u};
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 61;
  if (exact.decimals >= static_cast<int>(sizeof kPowersOfTen / sizeof kPowersOfTen[0])) return false;
  std::uint64_t denominator = 0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (__builtin_mul_overflow(kPowersOfTen[exact.decimals], std::uint64_t{exact.divisor}, &denominator) ||
      __builtin_mul_overflow(exact.numerator, static_cast<std::uint64_t>(rule.unitsPerSecondNumerator), &a) ||
      __builtin_mul_overflow(denominator, static_cast<std::uint64_t>(rule.unitsPerSecondDenominator), &b) ||
      a >= kLimit || b >= kLimit) {
    return false;
  }
  // The unit is floor(s / t), the time × rate + 1/2 as a fraction with a positive denominator.
  const std::int64_t s = (exact.negative ? -2 * static_cast<std::int64_t>(a) : 2 * static_cast<std::int64_t>(a)) +
                         static_cast<std::int64_t>(b);
  const std::int64_t t = 2 * static_cast<std::int64_t>(b);
  std::int64_t low = 0;
  if (!__builtin_mul_overflow(candidate, t, &low) && low <= s && s - low < t) {
    unit = candidate;
    return true;
  }
  unit = s / t - (s % t != 0 && s < 0 ? 1 : 0);
  return true;
}

}  // namespace

std::int64_t NearestUnit(double seconds, const sExactTime& exact, const sSpanRule& rule) {
  if (rule.unitsPerSecondNumerator <= 0 || rule.unitsPerSecondDenominator <= 0) return 0;
  if (!exact.exact) return NearestUnitOfDouble(seconds, rule);
  std::int64_t unit = 0;
  if (NearestUnitIn64Bits(RoundedUnitOfDouble(seconds, rule), exact, rule, unit)) return unit;
  const Wide denominator = PowerOfTen(exact.decimals) * exact.divisor;
  return RoundHalfUp(exact.negative, exact.numerator, denominator, rule);
}

sUnitSpan NearestUnits(const sCRange& span, const sExactTime& from, const sExactTime& to,
                       const sSpanRule& rule) {
  sUnitSpan units;
  units.start = NearestUnit(span.cFrom, from, rule);
  if (!rule.runsForward || HasTimeThatIsNoNumber(span)) return units;
  const std::int64_t end = NearestUnit(span.cTo, to, rule);
  std::int64_t count = 0;
  if (end > units.start) units.count = __builtin_sub_overflow(end, units.start, &count) ? kMaxBytes : count;
  return units;
}

const sUnitSpan* UnitCorrections::Find(std::size_t index) const {
  std::size_t cursor = 0;
  return Search(index, cursor);
}

const sUnitSpan* UnitCorrections::Search(std::size_t index, std::size_t& cursor) const {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), index,
                       [](const sEntry& entry, std::size_t wanted) { return entry.index < wanted; });
  cursor = static_cast<std::size_t>(found - entries_.begin());
  return found != entries_.end() && found->index == index ? &found->units : nullptr;
}

SpanList::SpanList(std::initializer_list<sCRange> spans) {
  for (const sCRange& span : spans) push_back(span);
}

void SpanList::AddBlock() { blocks_.emplace_back(::operator new(kBlockSpans * sizeof(sCRange))); }
