#include "splice/time_field.h"

#include "splice/digit_chars.h"

namespace {

// A run of digits in the field.
struct sDigits {
  const char* begin = nullptr;
  std::size_t count = 0;
};

std::size_t DigitRun(const char* text, std::size_t size, std::size_t at) {
  std::size_t end = at;
  while (end < size && IsDecimalDigit(text[end])) ++end;
  return end - at;
}

// Minutes and seconds past 59 are most likely a slip, such as "1:75" meant as 1:15.
bool IsSixtyOrMore(const sDigits& part) {
  std::size_t first = 0;
  while (first < part.count && part.begin[first] == '0') ++first;
  const std::size_t significant = part.count - first;
  if (significant != 2) return significant > 2;
  return part.begin[first] >= '6';
}

// Adds digits × factor to the sum, whose digits are kept least significant first; exact for
// any length, where a double would round every part before the sum.
void AddTimes(const sDigits& part, unsigned factor, std::string& sum) {
  unsigned carry = 0;
  std::size_t place = 0;
  for (std::size_t i = part.count; i > 0; --i, ++place) {
    if (place == sum.size()) sum.push_back(0);
    carry +=
        static_cast<unsigned>(sum[place]) + static_cast<unsigned>(part.begin[i - 1] - '0') * factor;
    sum[place] = static_cast<char>(carry % 10);
    carry /= 10;
  }
  for (; carry > 0; ++place) {
    if (place == sum.size()) sum.push_back(0);
    carry += static_cast<unsigned>(sum[place]);
    sum[place] = static_cast<char>(carry % 10);
    carry /= 10;
  }
}

// Almost every field is a plain number: only one whose first digits run into a colon may be a
// time, and the others are spared reading it as one.
bool MayBeColonTime(const char* text, std::size_t size) {
  std::size_t at = size > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  while (at < size && IsDecimalDigit(text[at])) ++at;
  return at < size && text[at] == ':';
}

}  // namespace

sColonTime ReadColonTime(const char* text, std::size_t size) {
  sColonTime time;
  std::size_t at = 0;
  const bool negative = at < size && text[at] == '-';
  if (at < size && (text[at] == '-' || text[at] == '+')) ++at;
  // Up to three parts, each digits and a colon but the last.
  sDigits parts[3];
  std::size_t count = 0;
  for (;;) {
    const std::size_t digits = DigitRun(text, size, at);
    if (digits == 0) break;
    parts[count++] = {text + at, digits};
    at += digits;
    if (count == 3 || at + 1 >= size || text[at] != ':' || !IsDecimalDigit(text[at + 1])) break;
    ++at;
  }
  if (count < 2) return time;
  // A fraction on the last part: "." and its digits.
  const char* fraction = text + at;
  std::size_t fractionBytes = 0;
  if (at < size && text[at] == '.') fractionBytes = 1 + DigitRun(text, size, at + 1);
  time.length = at + fractionBytes;

  static const unsigned kFactors[2][3] = {{60, 1, 0}, {3600, 60, 1}};
  std::string sum;  // least significant digit first
  for (std::size_t i = 0; i < count; ++i) {
    AddTimes(parts[i], kFactors[count - 2][i], sum);
    if (i > 0 && IsSixtyOrMore(parts[i])) time.partOver59 = true;
  }
  while (sum.size() > 1 && sum.back() == 0) sum.pop_back();
  if (sum.empty()) sum.push_back(0);
  time.seconds.reserve(sum.size() + fractionBytes + 1);
  if (negative) time.seconds.push_back('-');
  for (std::size_t i = sum.size(); i > 0; --i)
    time.seconds.push_back(static_cast<char>('0' + sum[i - 1]));
  time.seconds.append(fraction, fractionBytes);
  return time;
}

sFieldNumber ReadFieldSeconds(const char* text, std::size_t size, bool& partOver59) {
  partOver59 = false;
  if (!MayBeColonTime(text, size)) return ReadFieldNumber(text, size);
  const sColonTime time = ReadColonTime(text, size);
  partOver59 = time.partOver59;
  if (time.length == 0) return ReadFieldNumber(text, size);
  sFieldNumber number = ReadFieldNumber(time.seconds.data(), time.seconds.size());
  number.textAfter = HasTextAfter(text + time.length, text + size);
  return number;
}
