#include "splice/cut_list.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/platform.h"
#include "splice/general_number.h"
#include "splice/messages.h"
#include "splice/powers_of_ten.h"
#include "splice/saturating.h"

static bool IsLeadingSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number longer than this is rare enough to leave to strtod, which reads any length.
constexpr std::size_t kMaxPlainDecimalChars = 40;

// A plain decimal number as its digits say: value = ±significand × 10^exponent, where
// significand is the number of all its digits, point left out, while there are at most
// kHeldDigits of them.
struct sPlainDecimal {
  bool negative = false;
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  int digits = 0;  // all digits, leading zeros too
};

// As many digits as 64 bits hold whatever they are; a number with more is left to the exact
// readers (its significand wraps around and means nothing).
constexpr int kHeldDigits = 19;

// Reads the digits at text[i] on into the number's significand; returns how many there were.
static int ScanDigits(const char* text, std::size_t size, std::size_t& i, sPlainDecimal& number) {
  const std::size_t first = i;
  std::uint64_t significand = number.significand;
  for (; i < size; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (digit > 9) break;
    significand = significand * 10 + digit;
  }
  number.significand = significand;
  const int count = static_cast<int>(std::min<std::size_t>(i - first, 1000));
  number.digits += count;
  return count;
}

// Length of the plain decimal number that opens the text (an optional '-', digits with at most
// one '.', an optional exponent with digits), which from_chars and strtod read alike, and its
// digits in number; 0 for anything else there (a '+', hex, inf, nan, no digit, an exponent
// without digits) and for a number too long to be worth the check.
static std::size_t ScanPlainDecimal(const char* text, std::size_t size, sPlainDecimal& number) {
  std::size_t i = 0;
  if (i < size && text[i] == '-') {
    number.negative = true;
    ++i;
  }
  ScanDigits(text, size, i, number);
  if (i < size && text[i] == '.') {
    ++i;
    number.exponent = -ScanDigits(text, size, i, number);
  }
  if (number.digits == 0) return 0;
  // strtod reads "0x1p3" as hex where from_chars stops after the 0.
  if (i < size && (text[i] == 'x' || text[i] == 'X')) return 0;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t at = i + 1;
    bool negativeExponent = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
    if (at >= size || !IsDigit(text[at])) return 0;
    std::int64_t written = 0;
    for (; at < size && IsDigit(text[at]); ++at) {
      if (written < 100000) written = written * 10 + (text[at] - '0');  // far past any double
    }
    number.exponent += negativeExponent ? -written : written;
    i = at;
  }
  return i <= kMaxPlainDecimalChars ? i : 0;
}

// The number's double when one correctly rounded operation gives it: a significand that a double
// holds exactly (up to 2^53) times or divided by a power of ten that it holds exactly (up to
// 10^22) is the correctly rounded value, the same bits as from_chars and strtod give. False
// for every other number, which the exact readers take.
static bool ExactInOneStep(const sPlainDecimal& number, double& value) {
  if (number.digits > kHeldDigits) return false;
  if (number.significand == 0) {
    value = number.negative ? -0.0 : 0.0;
    return true;
  }
  if (number.significand > (std::uint64_t{1} << 53) || number.exponent > kLargestExactPowerOfTen ||
      number.exponent < -kLargestExactPowerOfTen) {
    return false;
  }
  const double significand = static_cast<double>(number.significand);
  const double magnitude = number.exponent >= 0 ? significand * kExactPowersOfTen[number.exponent]
                                                : significand / kExactPowersOfTen[-number.exponent];
  value = number.negative ? -magnitude : magnitude;
  return true;
}

// The program never calls setlocale, so strtod reads with the "C" locale's '.' whatever the
// user's environment says, and takes everything atof takes (signs, exponents, hex, inf, nan).
// It needs a terminated copy, which only the rare fields that are not plain decimal pay for.
static std::size_t ReadByStrtod(const char* text, std::size_t size, double& value) {
  const std::string copy(text, size);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return static_cast<std::size_t>(end - copy.c_str());
}

sFieldNumber ReadFieldNumber(const char* text, std::size_t size) {
  sFieldNumber number;
  sPlainDecimal plain;
  std::size_t used = ScanPlainDecimal(text, size, plain);
  if (used == 0 || !ExactInOneStep(plain, number.value)) {
    // from_chars refuses what is out of range, where strtod gives inf, 0 or a subnormal.
    const std::from_chars_result read =
        used == 0 ? std::from_chars_result{text, std::errc::invalid_argument}
                  : std::from_chars(text, text + used, number.value);
    if (read.ec != std::errc() || read.ptr != text + used)
      used = ReadByStrtod(text, size, number.value);
  }
  number.hasNumber = used > 0;
  number.textAfter = number.hasNumber && std::any_of(text + used, text + size, [](char c) {
                       return !IsLeadingSpace(static_cast<unsigned char>(c));
                     });
  return number;
}

namespace {

// No number needs more than this; the rest of a longer field is skipped, so a stream without
// delimiters (a device, a huge sparse file) is read in constant memory.
constexpr std::size_t kMaxFieldBytes = 64 << 10;

constexpr std::size_t kReadBlockBytes = 64 << 10;

enum class eFieldEnd { kDelimiter, kEndOfFile, kReadError };

// A field's text without its leading white space: in the read block where it lies wholly in
// it, else in the reader's own copy; valid until the next field is read.
struct sFieldText {
  const char* text = "";
  std::size_t size = 0;
  std::int64_t firstLine = 0;  // the line its text (or its delimiter) is on
  bool hasLineEnd = false;     // a line feed after the start of its text
};

// A 16-bit unit as the byte the same text would have in 8 bits: ASCII as itself, and any other
// character as a byte that is neither a digit, a sign, white space nor a delimiter, so that it
// ends a number as an unknown byte does.
unsigned char ByteForUnit(unsigned unit) {
  return unit < 0x80 ? static_cast<unsigned char>(unit) : '?';
}

// The cut list read a block at a time, so that the byte loop makes no call per character.
class CutListReader {
 public:
  explicit CutListReader(std::FILE* stream) : stream_(stream) {}

  // Editors on Windows start a file with a byte order mark: a UTF-8 one (EF BB BF) is dropped,
  // and after a UTF-16 one (FF FE, as Notepad saves "Unicode", or FE FF) every 16-bit unit
  // is read as one byte.
  void SkipByteOrderMark() {
    static const unsigned char kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};
    FillAtLeast(3);
    if (size_ >= 3 && std::memcmp(block_, kUtf8Mark, 3) == 0) {
      next_ = 3;
    } else if (size_ >= 2 && ((block_[0] == 0xFF && block_[1] == 0xFE) ||
                              (block_[0] == 0xFE && block_[1] == 0xFF))) {
      utf16_ = true;
      bigEndian_ = block_[0] == 0xFE;
      size_ = NarrowUtf16(block_ + 2, size_ - 2, block_);
    }
  }

  // Reads up to and including the delimiter, giving the field's text without the delimiter and
  // without the leading white space that a number may have anyway (so runs of blank lines cost
  // no memory). Counts the line feeds it passes.
  eFieldEnd ReadField(unsigned char delimiter, sFieldText& field) {
    field = sFieldText();
    copy_.clear();
    switch (SkipLeadingSpace(delimiter, field)) {
      case eFieldStart::kText:
        break;
      case eFieldStart::kDelimiter:
        return eFieldEnd::kDelimiter;
      case eFieldStart::kEnded:
        return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
    }
    for (;;) {
      const unsigned char* begin = block_ + next_;
      const unsigned char* end = block_ + size_;
      const unsigned char* found =
          static_cast<const unsigned char*>(std::memchr(begin, delimiter, end - begin));
      const unsigned char* stop = found != nullptr ? found : end;
      if (delimiter != '\n') CountLineEnds(begin, stop, field);
      next_ = static_cast<std::size_t>(stop - block_);
      if (found != nullptr && copy_.empty()) {
        field.text = reinterpret_cast<const char*>(begin);
        field.size = static_cast<std::size_t>(stop - begin);
        PassDelimiter(delimiter);
        return eFieldEnd::kDelimiter;
      }
      const std::size_t room = kMaxFieldBytes - copy_.size();
      copy_.append(reinterpret_cast<const char*>(begin),
                   std::min(room, static_cast<std::size_t>(stop - begin)));
      field.text = copy_.data();
      field.size = copy_.size();
      if (found != nullptr) {
        PassDelimiter(delimiter);
        return eFieldEnd::kDelimiter;
      }
      if (!Fill()) return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
    }
  }

 private:
  enum class eFieldStart { kText, kDelimiter, kEnded };

  // Passes white space up to the field's first other byte or its delimiter, whose line is the
  // field's first line.
  eFieldStart SkipLeadingSpace(unsigned char delimiter, sFieldText& field) {
    while (Fill()) {
      const unsigned char c = block_[next_];
      field.firstLine = line_;
      if (c == delimiter) {
        PassDelimiter(delimiter);
        return eFieldStart::kDelimiter;
      }
      if (!IsLeadingSpace(c)) return eFieldStart::kText;
      if (c == '\n') ++line_;
      ++next_;
    }
    return eFieldStart::kEnded;
  }

  void PassDelimiter(unsigned char delimiter) {
    ++next_;
    if (delimiter == '\n') ++line_;
  }

  void CountLineEnds(const unsigned char* begin, const unsigned char* end, sFieldText& field) {
    const std::int64_t count = std::count(begin, end, static_cast<unsigned char>('\n'));
    if (count > 0) field.hasLineEnd = true;
    line_ += count;
  }

  // True when at least one unread byte is in the block; false at the end or on an error.
  bool Fill() {
    if (next_ < size_) return true;
    next_ = 0;
    size_ = 0;
    return FillAtLeast(1);
  }

  // Reads on until the block holds count bytes after what it holds; false if it cannot.
  bool FillAtLeast(std::size_t count) {
    while (size_ < count && !failed_ && !ended_) {
      std::size_t got = std::fread(block_ + size_, 1, kReadBlockBytes - size_, stream_);
      if (utf16_) got = NarrowUtf16(block_ + size_, got, block_ + size_);
      size_ += got;
      if (std::ferror(stream_))
        failed_ = true;
      else if (std::feof(stream_))
        ended_ = true;
    }
    return size_ >= count;
  }

  // Turns the 16-bit units of count raw bytes into one byte each at out, which may be where
  // the raw bytes are (it never runs ahead of them); a unit's first byte that ends the bytes
  // waits for the next read, and one that ends the file is dropped. Returns the bytes made.
  std::size_t NarrowUtf16(const unsigned char* raw, std::size_t count, unsigned char* out) {
    std::size_t made = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!haveHalf_) {
        half_ = raw[i];
        haveHalf_ = true;
        continue;
      }
      haveHalf_ = false;
      const unsigned unit = bigEndian_ ? (half_ << 8 | raw[i]) : (raw[i] << 8 | half_);
      out[made++] = ByteForUnit(unit);
    }
    return made;
  }

  std::FILE* stream_;
  unsigned char block_[kReadBlockBytes];
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  std::int64_t line_ = 1;
  std::string copy_;  // a field that runs past the end of the block
  bool failed_ = false;
  bool ended_ = false;
  bool utf16_ = false;
  bool bigEndian_ = false;
  bool haveHalf_ = false;
  unsigned half_ = 0;
};

unsigned StartFieldNotes(const sFieldText& field, const sFieldNumber& number) {
  unsigned notes = 0;
  if (field.hasLineEnd) notes |= kNoteJoinedLine;
  if (!number.hasNumber) notes |= kNoteStartNoNumber;
  if (number.textAfter) notes |= kNoteStartTextAfter;
  return notes;
}

unsigned EndFieldNotes(const sFieldNumber& number) {
  unsigned notes = 0;
  if (!number.hasNumber) notes |= kNoteEndNoNumber;
  if (number.textAfter) notes |= kNoteEndTextAfter;
  return notes;
}

}  // namespace

sCutListEnd ReadCutListRecords(std::FILE* cutList,
                               const std::function<void(const sCutListRecord&)>& onRecord) {
  std::unique_ptr<CutListReader> reader(new CutListReader(cutList));
  reader->SkipByteOrderMark();
  sCutListEnd ending;
  sFieldText field;
  for (;;) {
    const eFieldEnd startEnd = reader->ReadField(',', field);
    if (startEnd != eFieldEnd::kDelimiter) {
      ending.readFailed = startEnd == eFieldEnd::kReadError;
      if (field.size > 0) ending.droppedTextLine = field.firstLine;
      return ending;
    }
    sCutListRecord record;
    const sFieldNumber from = ReadFieldNumber(field.text, field.size);
    record.span.cFrom = from.value;
    record.line = field.firstLine;
    record.notes = StartFieldNotes(field, from);
    const eFieldEnd endEnd = reader->ReadField('\n', field);
    if (endEnd == eFieldEnd::kReadError) {
      ending.readFailed = true;
      return ending;
    }
    const sFieldNumber to = ReadFieldNumber(field.text, field.size);
    record.span.cTo = to.value;
    record.notes |= EndFieldNotes(to);
    onRecord(record);
  }
}

bool ReadCutList(std::FILE* cutList, const sWaveFormat& format, SpanList& spans,
                 std::int64_t& dataBytes) {
  const sCutListEnd ending = ReadCutListRecords(cutList, [&](const sCutListRecord& record) {
    spans.push_back(record.span);
    dataBytes = SaturatingAdd(dataBytes, SpanLengthBytes(record.span, format));
  });
  return !ending.readFailed;
}

// The standard streams' default notation is %g: six significant digits, trailing zeros
// dropped, exponent form below 1e-4 and from 1e6 on. WriteGeneralNumber writes those same
// characters without parsing a format or asking the locale, which made %g most of the cost of a
// run with many short spans. The number replaces whatever follows the label's labelBytes at the
// start of line.
static void FormatSeconds(double seconds, std::size_t labelBytes, std::string& line) {
  char text[kGeneralNumberMaxChars];
  const char* const end = WriteGeneralNumber(seconds, text);
  line.resize(labelBytes);
  line.append(text, static_cast<std::size_t>(end - text));
}

void EchoCutList(const SpanList& spans) {
  // One buffer for each kind of line, the label kept at its start: a line costs no allocation.
  std::string fromLine = kEchoFromLabel;
  std::string toLine = kEchoToLabel;
  const std::size_t fromLabelBytes = fromLine.size();
  const std::size_t toLabelBytes = toLine.size();
  for (const sCRange& span : spans) {
    FormatSeconds(span.cFrom, fromLabelBytes, fromLine);
    PrintMessageLine(fromLine);
    FormatSeconds(span.cTo, toLabelBytes, toLine);
    PrintMessageLine(toLine);
  }
}

StageResult RunCutListStage(const std::string& cutListName, const sWaveFormat& format,
                            SpanList& spans, std::int64_t& dataBytes) {
  FileStream cutList = OpenTextFileForReading(cutListName);
  if (!cutList) return kMsgKtlOpenFailed;
  // A read error is not the end of the list: a run with only some of the spans would pass off
  // a failure as success, so it fails here, before any output exists.
  const bool complete = ReadCutList(cutList.get(), format, spans, dataBytes);
  CloseFileStream(cutList);
  if (!complete) return kMsgKtlOpenFailed;
  return std::nullopt;
}
