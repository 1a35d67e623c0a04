#include "splice/form_times.h"

#include <cstdint>
#include <string>

#include "splice/digit_chars.h"
#include "splice/field_number.h"
#include "splice/little_endian.h"
#include "splice/powers_of_ten.h"
#include "splice/time_field.h"

namespace {

// Digit runs this long or shorter are summed in 64 bits without a check; anything longer goes
// the general way, digit for digit.
constexpr int kQuickDigits = 9;

// Reads a run of at most kQuickDigits digits at p; returns its length (0 for none), or -1 for a
// longer run, leaving p unmoved then.
int QuickDigitRun(const char*& p, const char* end, std::uint64_t& value) {
  const char* q = p;
  std::uint64_t sum = 0;
  while (q != end && IsDecimalDigit(*q)) {
    if (q - p == kQuickDigits) return -1;
    sum = sum * 10 + static_cast<unsigned>(*q - '0');
    ++q;
  }
  const int count = static_cast<int>(q - p);
  p = q;
  value = sum;
  return count;
}

// The time whose exact value is (whole × 10^decimals + fraction) / 10^decimals: exact while it has
// at most kMaxExactDigits digits, its double the one correctly rounded division where the numerator
// is a double's integer; false where neither holds, for the general reading.
bool TimeOfDecimal(std::uint64_t whole, std::uint64_t fraction, int decimals, sFormTime& time) {
  static constexpr std::uint64_t kExactLimit = 100000000000000000u;  // 10^kMaxExactDigits
  static constexpr std::uint64_t kLargestInteger = std::uint64_t{1} << 53;
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  if (whole > kLargestInteger / kPowers[decimals]) return false;
  const std::uint64_t digits = whole * kPowers[decimals] + fraction;
  if (digits > kLargestInteger) return false;
  time.seconds = static_cast<double>(digits) / kExactPowersOfTen[decimals];
  time.exact = digits < kExactLimit ? ExactDecimal(false, digits, -decimals) : sExactTime();
  return true;
}

// A colon time as a .ktl field reads it: its exact seconds as decimal text, whatever its length,
// then that text read as a number and as an exact value.
std::size_t ReadColonTimeInFull(const char* text, std::size_t size, sFormTime& time) {
  const sColonTime colon = ReadColonTime(text, size);
  if (colon.length == 0) return 0;
  time.seconds = ReadFieldNumber(colon.seconds.data(), colon.seconds.size()).value;
  time.exact = ExactOfDecimal(colon.seconds.data(), colon.seconds.size());
  time.partOver = colon.partOver59;
  return colon.length;
}

// The clock time at at that the quick reading does not take (a part of more digits than it
// sums): the text up to the first byte no clock has, its comma read as a point.
bool ReadLongClockTime(const char*& at, const char* end, sFormTime& time) {
  std::string text;
  for (const char* p = at; p != end && (IsDecimalDigit(*p) || *p == ':' || *p == '.' || *p == ','); ++p) {
    text.push_back(*p == ',' ? '.' : *p);
  }
  const std::size_t length = ReadColonTimeInFull(text.data(), text.size(), time);
  if (length == 0) return false;
  at += length;
  return true;
}

// A plain decimal that is the whole field ("56.9568", "-1", ".5") of at most as many digits as
// 64 bits hold, whose double one correctly rounded operation gives; false for anything else.
bool ReadPlainSeconds(const char* text, std::size_t size, sFormTime& time) {
  sPlainDecimal number;
  std::size_t i = 0;
  ScanSignedDigits(text, size, i, number);
  if (i != size || number.digits == 0 || !ExactInOneStep(number, time.seconds)) return false;
  static constexpr std::uint64_t kExactLimit = 100000000000000000u;  // 10^kMaxExactDigits
  time.exact = number.significand < kExactLimit ? ExactDecimal(number.negative, number.significand,
                                                               static_cast<int>(number.exponent))
                                                : sExactTime();
  return true;
}

}  // namespace

sExactTime ExactOfDecimal(const char* text, std::size_t size) {
  std::size_t i = 0;
  const bool negative = i < size && text[i] == '-';
  if (i < size && (text[i] == '-' || text[i] == '+')) ++i;
  std::uint64_t significand = 0;
  int significant = 0;
  int written = 0;
  std::int64_t exponent = 0;
  bool point = false;
  for (; i < size; ++i) {
    if (text[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDecimalDigit(text[i])) break;
    ++written;
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (point) --exponent;
    if (significant == 0 && digit == 0) continue;
    if (++significant > kMaxExactDigits) return sExactTime();
    significand = significand * 10 + digit;
  }
  if (written == 0) return sExactTime();
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negativeExponent = i < size && text[i] == '-';
    if (i < size && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == size || !IsDecimalDigit(text[i])) return sExactTime();
    std::int64_t power = 0;
    for (; i < size && IsDecimalDigit(text[i]); ++i) {
      if (power < 100000) power = power * 10 + (text[i] - '0');  // far past any exact time
    }
    exponent += negativeExponent ? -power : power;
  }
  if (i != size) return sExactTime();
  if (significand == 0) return ExactDecimal(negative, 0, 0);
  // Past 10^19 nothing fits 64 bits; below 10^-(28 + 17) everything is 0.
  if (exponent > 19) return sExactTime();
  if (exponent < -100) exponent = -100;
  return ExactDecimal(negative, significand, static_cast<int>(exponent));
}

bool ReadAnyClockTime(const char*& at, const char* end, sFormTime& time) {
  time = sFormTime();
  const char* p = at;
  std::uint64_t parts[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    const int digits = QuickDigitRun(p, end, parts[count]);
    if (digits < 0) return ReadLongClockTime(at, end, time);
    if (digits == 0) break;
    ++count;
    if (count == 3 || p == end || *p != ':' || p + 1 == end || !IsDecimalDigit(p[1])) break;
    ++p;
  }
  if (count < 2) return false;
  std::uint64_t fraction = 0;
  int decimals = 0;
  if (p != end && (*p == '.' || *p == ',') && p + 1 != end && IsDecimalDigit(p[1])) {
    const char* digits = p + 1;
    decimals = QuickDigitRun(digits, end, fraction);
    if (decimals < 0) return ReadLongClockTime(at, end, time);
    p = digits;
  }
  const std::uint64_t hours = count == 3 ? parts[0] : 0;
  const std::uint64_t minutes = parts[count - 2];
  const std::uint64_t seconds = parts[count - 1];
  time.partOver = seconds >= 60 || (count == 3 && minutes >= 60);
  const std::uint64_t whole = (hours * 60 + minutes) * 60 + seconds;  // under 2^64: 9 digits
  if (!TimeOfDecimal(whole, fraction, decimals, time)) return ReadLongClockTime(at, end, time);
  at = p;
  return true;
}

bool ReadCueTime(const char*& at, const char* end, sFormTime& time) {
  time = sFormTime();
  const char* p = at;
  std::uint64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != ':') return false;
      ++p;
    }
    if (QuickDigitRun(p, end, parts[i]) <= 0) return false;
  }
  const std::uint64_t frames = (parts[0] * 60 + parts[1]) * 75 + parts[2];
  time.seconds = static_cast<double>(frames) / 75;
  time.exact = ExactFraction(false, frames, 75);
  time.partOver = parts[1] >= 60 || parts[2] >= 75;
  at = p;
  return true;
}

bool ReadSecondsField(const char* text, std::size_t size, sFormTime& time) {
  time = sFormTime();
  while (size > 0 && IsLeadingSpace(static_cast<unsigned char>(text[0]))) {
    ++text;
    --size;
  }
  while (size > 0 && IsLeadingSpace(static_cast<unsigned char>(text[size - 1]))) --size;
  if (size == 0) return false;
  if (ReadPlainSeconds(text, size, time)) return true;
  std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
  while (at < size && IsDecimalDigit(text[at])) ++at;
  if (at < size && text[at] == ':') return ReadColonTimeInFull(text, size, time) == size;
  const sFieldNumber number = ReadFieldNumber(text, size);
  if (!number.hasNumber || number.textAfter) return false;
  time.seconds = number.value;
  time.exact = ExactOfDecimal(text, size);
  return true;
}
