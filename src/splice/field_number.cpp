#include "splice/field_number.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "splice/digit_chars.h"

namespace {

// A number longer than this is rare enough to leave to strtod, which reads any length.
constexpr std::size_t kMaxPlainDecimalChars = 40;

// Length of the plain decimal number that opens the text (an optional '-', digits with at most
// one '.', an optional exponent with digits), which from_chars and strtod read alike, and its
// digits in number; 0 for anything else there (a '+', hex, inf, nan, no digit, an exponent
// without digits) and for a number too long to be worth the check.
std::size_t ScanPlainDecimal(const char* text, std::size_t size, sPlainDecimal& number) {
  std::size_t i = 0;
  ScanSignedDigits(text, size, i, number);
  if (number.digits == 0) return 0;
  // strtod reads "0x1p3" as hex where from_chars stops after the 0.
  if (i < size && (text[i] == 'x' || text[i] == 'X')) return 0;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t at = i + 1;
    bool negativeExponent = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
    if (at >= size || !IsDecimalDigit(text[at])) return 0;
    std::int64_t written = 0;
    for (; at < size && IsDecimalDigit(text[at]); ++at) {
      if (written < 100000) written = written * 10 + (text[at] - '0');  // far past any double
    }
    number.exponent += negativeExponent ? -written : written;
    i = at;
  }
  return i <= kMaxPlainDecimalChars ? i : 0;
}

// The program never calls setlocale, so strtod reads with the "C" locale's '.' whatever the
// user's environment says, and takes everything atof takes (signs, exponents, hex, inf, nan).
// It needs a terminated copy, which only the rare fields that are not plain decimal pay for.
std::size_t ReadByStrtod(const char* text, std::size_t size, double& value) {
  const std::string copy(text, size);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return static_cast<std::size_t>(end - copy.c_str());
}

}  // namespace

sExactTime ExactOfDecimalText(const char* text, std::size_t size) {
  std::size_t i = 0;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t digits = 0;
  int significant = 0;   // digits from the first that is not 0
  int exponent = 0;      // of the last digit kept
  bool seenDigit = false;
  bool inFraction = false;
  for (; i < size; ++i) {
    const char c = text[i];
    if (c == '.' && !inFraction) {
      inFraction = true;
      continue;
    }
    if (!IsDecimalDigit(c)) break;
    seenDigit = true;
    if (inFraction) --exponent;
    if (c == '0' && significant == 0) continue;
    if (++significant > kMaxExactDigits) return sExactTime();
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!seenDigit) return sExactTime();  // inf, nan, or no number
  if (i < size && (text[i] == 'x' || text[i] == 'X')) return sExactTime();
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t at = i + 1;
    bool negativeExponent = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
    long written = 0;
    for (; at < size && IsDecimalDigit(text[at]); ++at) {
      if (written < 100000) written = written * 10 + (text[at] - '0');
    }
    if (written > 1000) {
      // Far past any time: an exact 0 for a tiny one, only the double for a huge one.
      return negativeExponent ? ExactDecimal(negative, 0, 0) : sExactTime();
    }
    exponent += negativeExponent ? -static_cast<int>(written) : static_cast<int>(written);
  }
  return ExactDecimal(negative, digits, exponent);
}

sFieldNumber ReadFieldNumber(const char* text, std::size_t size) {
  sFieldNumber number;
  sPlainDecimal plain;
  const std::size_t plainLength = ScanPlainDecimal(text, size, plain);
  std::size_t used = plainLength;
  if (used == 0 || !ExactInOneStep(plain, number.value)) {
    // from_chars refuses what is out of range, where strtod gives inf, 0 or a subnormal.
    const std::from_chars_result read =
        used == 0 ? std::from_chars_result{text, std::errc::invalid_argument}
                  : std::from_chars(text, text + used, number.value);
    if (read.ec != std::errc() || read.ptr != text + used)
      used = ReadByStrtod(text, size, number.value);
  }
  // Its digits give the exact value at once where the plain scan held them all; any other text
  // strtod read is looked at once more.
  if (used > 0) {
    number.exact = used == plainLength && plain.digits <= kHeldDigits
                       ? ExactOfPlainDecimal(plain)
                       : ExactOfDecimalText(text, used);
  }
  number.hasNumber = used > 0;
  number.textAfter = number.hasNumber && HasTextAfter(text + used, text + size);
  return number;
}
