#include "splice/cut_list.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/files.h"
#include "splice/general_number.h"
#include "splice/little_endian.h"
#include "splice/powers_of_ten.h"
#include "splice/saturating.h"
#include "splice/time_field.h"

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

// Eight ASCII digits, the first in the lowest byte, as their number: one multiplication puts each
// pair of digits together, and two more the four pairs.
static std::uint64_t EightDigitsValue(std::uint64_t chars) {
  std::uint64_t parts = chars - 0x3030303030303030u;
  parts = parts * 10 + (parts >> 8);  // each even byte: two digits' value
  const std::uint64_t pairs = 0x000000FF000000FFu;
  return ((parts & pairs) * 0x000F424000000064u + ((parts >> 16) & pairs) * 0x0000271000000001u) >>
         32;
}

// How many of eight characters, the first in the lowest byte, are digits before the first that
// is not. A byte is a digit when it differs from '0' by at most 9: adding 0x76 sets the top bit
// of any other difference (or it was set). A carry out of a byte that is no digit can mark the
// bytes after it too, but never one before it, and only the first one counts.
static int LeadingDigits(std::uint64_t chars) {
  const std::uint64_t offsets = chars ^ 0x3030303030303030u;
  const std::uint64_t others = ((offsets + 0x7676767676767676u) | offsets) & 0x8080808080808080u;
  return others == 0 ? 8 : __builtin_ctzll(others) / 8;
}

// The number the first count (1 to 8) of eight characters spell: moved to the top bytes, with
// '0's before them, they are eight digits of the same value.
static std::uint64_t LeadingDigitsValue(std::uint64_t chars, int count) {
  const int shift = 8 * (8 - count);
  return EightDigitsValue(count == 8 ? chars
                                     : (chars << shift) | (0x3030303030303030u >> (64 - shift)));
}

// Reads up to eight digits at p into the number; returns how many there were, or -1 where fewer
// than eight bytes are left to read from p.
static inline int ScanEightDigits(const char* p, const char* end, sPlainDecimal& number) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
  if (end - p < 8) return -1;
  const std::uint64_t chars = ReadLe64(reinterpret_cast<const unsigned char*>(p));
  const int count = LeadingDigits(chars);
  if (count > 0) {
    number.significand = number.significand * kPowers[count] + LeadingDigitsValue(chars, count);
    number.digits += count;
  }
  return count;
}

// Reads the digit run at p into the number, eight bytes at a time; returns where the run ends,
// or null where fewer than eight bytes are left to read or the run has more digits than the
// significand holds.
static inline const char* ScanDigitRun(const char* p, const char* end, sPlainDecimal& number) {
  int count = 8;
  while (count == 8) {
    count = ScanEightDigits(p, end, number);
    if (count < 0 || number.digits > kHeldDigits) return nullptr;
    p += count;
  }
  return p;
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

}  // namespace

// The cut list read a block at a time, so that the byte loop makes no call per character.
class CutListReader {
 public:
  explicit CutListReader(ByteSource& source) : source_(source) {}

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
    unsigned char stoppedBy = 0;
    const char stops[2] = {static_cast<char>(delimiter), '\0'};
    return ReadFieldUpTo(delimiter, stops, field, stoppedBy);
  }

  // The first field of a record, as ReadField(',') reads it, but stopped by the first comma,
  // tab or line feed, which stoppedBy gives: a line that begins with "start<TAB>" may be a
  // label line, and one that has neither a comma nor a tab joins the next line.
  eFieldEnd ReadRecordStart(sFieldText& field, unsigned char& stoppedBy) {
    return ReadFieldUpTo(',', ",\t\n", field, stoppedBy);
  }

  // Passes the leading white space up to the delimiter or the field's text, then reads the text
  // up to the first of the stop bytes (the delimiter among them), which stoppedBy gives.
  eFieldEnd ReadFieldUpTo(unsigned char delimiter, const char* stops, sFieldText& field,
                          unsigned char& stoppedBy) {
    field = sFieldText();
    stoppedBy = delimiter;
    switch (SkipLeadingSpace(delimiter, field)) {
      case eFieldStart::kText:
        break;
      case eFieldStart::kDelimiter:
        return eFieldEnd::kDelimiter;
      case eFieldStart::kEnded:
        return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
    }
    return ReadPiece(stops, field, stoppedBy);
  }

  // Reads on from where the last read stopped up to and including the first of the stop bytes,
  // giving the text before it in piece (its firstLine left as it is) and the byte in stoppedBy.
  // Counts the line feeds it passes; hasLineEnd tells of one inside the text.
  eFieldEnd ReadPiece(const char* stops, sFieldText& piece, unsigned char& stoppedBy) {
    piece.text = "";
    piece.size = 0;
    copy_.clear();
    bool stopsAtLineEnd = false;
    for (const char* stop = stops; *stop != '\0'; ++stop) stopsAtLineEnd |= *stop == '\n';
    for (;;) {
      const unsigned char* begin = block_ + next_;
      const unsigned char* end = block_ + size_;
      const unsigned char* found = FindStop(begin, end, stops);
      const unsigned char* stop = found != nullptr ? found : end;
      if (!stopsAtLineEnd) CountLineEnds(begin, stop, piece);
      next_ = static_cast<std::size_t>(stop - block_);
      if (found != nullptr && copy_.empty()) {
        piece.text = reinterpret_cast<const char*>(begin);
        piece.size = static_cast<std::size_t>(stop - begin);
        PassStop(*found, stoppedBy);
        return eFieldEnd::kDelimiter;
      }
      const std::size_t room = kMaxFieldBytes - copy_.size();
      copy_.append(reinterpret_cast<const char*>(begin),
                   std::min(room, static_cast<std::size_t>(stop - begin)));
      piece.text = copy_.data();
      piece.size = copy_.size();
      if (found != nullptr) {
        PassStop(*found, stoppedBy);
        return eFieldEnd::kDelimiter;
      }
      if (!Fill()) return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
    }
  }

  // Almost every record is two plain decimal numbers: "start,end" and its line feed, with at
  // most blanks around the numbers and a carriage return before the line feed. Such a record
  // lying wholly in the block is read here in one pass, to the same bits and with the same (no)
  // notes as the field readers give it, and its line is given. Anything else, and a record
  // that runs past the block, returns false with nothing read, for the field readers to take.
  bool ReadPlainRecord(sCRange& span, std::int64_t& line) {
    const char* const end = reinterpret_cast<const char*>(block_ + size_);
    const char* at = reinterpret_cast<const char*>(block_ + next_);
    at = PassBlanks(at, end);
    if (!ReadPlainNumber(at, end, span.cFrom)) return false;
    while (at != end && *at == ' ') ++at;  // a tab here would make a label line
    if (at == end || *at != ',') return false;
    at = PassBlanks(at + 1, end);
    if (!ReadPlainNumber(at, end, span.cTo)) return false;
    while (at != end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
    if (at == end || *at != '\n') return false;
    next_ = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(at) + 1 - block_);
    line = line_++;
    return true;
  }

  // The next two unread bytes, left unread; false when the list ends before them. Reads on as
  // needed, keeping what is unread, so a text given before this call is no longer valid.
  bool PeekTwo(unsigned char& first, unsigned char& second) {
    if (size_ - next_ < 2) {
      std::memmove(block_, block_ + next_, size_ - next_);
      size_ -= next_;
      next_ = 0;
      FillAtLeast(2);
    }
    if (size_ - next_ < 2) return false;
    first = block_[next_];
    second = block_[next_ + 1];
    return true;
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

  static const char* PassBlanks(const char* at, const char* end) {
    while (at != end && (*at == ' ' || *at == '\t')) ++at;
    return at;
  }

  // A plain decimal number at at that one correctly rounded operation reads, as ReadFieldNumber
  // would read it; at moves past it. False for any other text, and for a number the block's end
  // may cut short.
  static bool ReadPlainNumber(const char*& at, const char* end, double& value) {
    sPlainDecimal number;
    std::size_t i = 0;
    const std::size_t size = static_cast<std::size_t>(end - at);
    if (i < size && at[i] == '-') {
      number.negative = true;
      ++i;
    }
    // The whole part is short in almost every cut list: it is read digit by digit.
    ScanDigits(at, size, i, number);
    const char* p = at + i;
    if (p != end && *p == '.') {
      const char* const fraction = p + 1;
      p = ScanDigitRun(fraction, end, number);
      if (p == nullptr) return false;
      number.exponent = -(p - fraction);
    }
    // What follows is the caller's to check: only a blank or a delimiter ends a plain number
    // there, never an exponent or a hex form.
    if (number.digits == 0 || !ExactInOneStep(number, value)) return false;
    at = p;
    return true;
  }

  void PassDelimiter(unsigned char delimiter) {
    ++next_;
    if (delimiter == '\n') ++line_;
  }

  void PassStop(unsigned char stop, unsigned char& stoppedBy) {
    stoppedBy = stop;
    PassDelimiter(stop);
  }

  // The first of the stop bytes (one to three) in the bytes, or null: memchr for one, which
  // the end field always is.
  static const unsigned char* FindStop(const unsigned char* begin, const unsigned char* end,
                                       const char* stops) {
    if (stops[1] == '\0') {
      return static_cast<const unsigned char*>(
          std::memchr(begin, static_cast<unsigned char>(stops[0]), end - begin));
    }
    const unsigned char a = static_cast<unsigned char>(stops[0]);
    const unsigned char b = static_cast<unsigned char>(stops[1]);
    const unsigned char c = stops[2] == '\0' ? b : static_cast<unsigned char>(stops[2]);
    for (const unsigned char* at = begin; at != end; ++at) {
      if (*at == a || *at == b || *at == c) return at;
    }
    return nullptr;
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
      const std::int64_t read = source_.ReadAt(offset_, block_ + size_, kReadBlockBytes - size_);
      if (read < 0) {
        failed_ = true;
        break;
      }
      if (read == 0) {
        ended_ = true;
        break;
      }
      offset_ += read;
      std::size_t got = static_cast<std::size_t>(read);
      if (utf16_) got = NarrowUtf16(block_ + size_, got, block_ + size_);
      size_ += got;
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

  ByteSource& source_;
  std::int64_t offset_ = 0;  // where the next read of the source starts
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

namespace {

bool HasTextAfter(const char* begin, const char* end) {
  return std::any_of(begin, end,
                     [](char c) { return !IsLeadingSpace(static_cast<unsigned char>(c)); });
}

// Almost every field is a plain number: only one whose first digits run into a colon may be a
// time, and the others are spared reading it as one.
bool MayBeColonTime(const char* text, std::size_t size) {
  std::size_t at = size > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  while (at < size && IsDigit(text[at])) ++at;
  return at < size && text[at] == ':';
}

// A field's seconds: a colon time where one opens the field, else the number atof reads; sets
// partOver59 for a time with minutes or seconds of 60 or more.
sFieldNumber ReadSeconds(const char* text, std::size_t size, bool& partOver59) {
  partOver59 = false;
  if (!MayBeColonTime(text, size)) return ReadFieldNumber(text, size);
  const sColonTime time = ReadColonTime(text, size);
  partOver59 = time.partOver59;
  if (time.length == 0) return ReadFieldNumber(text, size);
  sFieldNumber number = ReadFieldNumber(time.seconds.data(), time.seconds.size());
  number.textAfter = HasTextAfter(text + time.length, text + size);
  return number;
}

unsigned StartFieldNotes(const sFieldText& field, const sFieldNumber& number, bool partOver59) {
  unsigned notes = 0;
  if (field.hasLineEnd) notes |= kNoteJoinedLine;
  if (!number.hasNumber) notes |= kNoteStartNoNumber;
  if (number.textAfter) notes |= kNoteStartTextAfter;
  if (partOver59) notes |= kNoteStartTimePart;
  return notes;
}

unsigned EndFieldNotes(const sFieldNumber& number, bool partOver59) {
  unsigned notes = 0;
  if (!number.hasNumber) notes |= kNoteEndNoNumber;
  if (number.textAfter) notes |= kNoteEndTextAfter;
  if (partOver59) notes |= kNoteEndTimePart;
  return notes;
}

// Audacity writes each label's spectral selection, where it has one, on the line after it:
// a backslash, a tab, then the low and the high frequency.
bool IsFrequencyLineStart(unsigned char first, unsigned char second) {
  return first == '\\' && second == '\t';
}

// The start field as a plain record has it: the pieces read so far (start, then rest) as one
// text of at most a field's bytes, the way ReadField(',') keeps it.
void JoinStartField(const sFieldText& rest, std::string& start, sFieldText& field) {
  if (start.size() < kMaxFieldBytes) {
    start.append(rest.text, std::min(rest.size, kMaxFieldBytes - start.size()));
  }
  start.resize(std::min(start.size(), kMaxFieldBytes));
  field.text = start.data();
  field.size = start.size();
  field.hasLineEnd = field.hasLineEnd || rest.hasLineEnd;
}

// The rest of a label line at line whose start field is start and whose end field is end,
// ended by stoppedBy: a tab before the label, a line feed, or 0 for the end of the file.
// False on a read error.
bool ReadLabelLine(CutListReader& reader, std::int64_t line, const std::string& start,
                   const sFieldText& end, unsigned char stoppedBy, sCutListRecord& record) {
  bool partOver59 = false;
  const sFieldNumber from = ReadSeconds(start.data(), start.size(), partOver59);
  record.span.cFrom = from.value;
  record.line = line;
  record.labelLine = true;
  record.notes = StartFieldNotes(sFieldText(), from, partOver59);
  const sFieldNumber to = ReadSeconds(end.text, end.size, partOver59);
  record.span.cTo = to.value;
  record.notes |= EndFieldNotes(to, partOver59);
  if (from.hasNumber && to.hasNumber && from.value == to.value) record.notes |= kNotePointLabel;
  if (stoppedBy == '\t') {
    sFieldText label;
    const eFieldEnd labelEnd = reader.ReadPiece("\n", label, stoppedBy);
    if (labelEnd == eFieldEnd::kReadError) return false;
    record.label.assign(label.text, label.size);
    if (!record.label.empty() && record.label.back() == '\r') record.label.pop_back();
    if (labelEnd == eFieldEnd::kEndOfFile) stoppedBy = 0;
  }
  unsigned char first = 0;
  unsigned char second = 0;
  if (stoppedBy == '\n' && reader.PeekTwo(first, second) && IsFrequencyLineStart(first, second)) {
    sFieldText frequencies;
    if (reader.ReadField('\n', frequencies) == eFieldEnd::kReadError) return false;
    record.notes |= kNoteFrequencyLine;
  }
  return true;
}

}  // namespace

CutListRecords::CutListRecords(ByteSource& source) : reader_(new CutListReader(source)) {
  reader_->SkipByteOrderMark();
}

CutListRecords::~CutListRecords() = default;

bool CutListRecords::Next(sCutListRecord& record) {
  if (done_) return false;
  if (reader_->ReadPlainRecord(record.span, record.line)) {
    record.notes = 0;
    record.labelLine = false;
    record.label.clear();
    return true;
  }
  return ReadAnyRecord(record);
}

bool CutListRecords::ReadAnyRecord(sCutListRecord& record) {
  record = sCutListRecord();
  sFieldText field;
  unsigned char stoppedBy = 0;
  eFieldEnd startEnd = reader_->ReadRecordStart(field, stoppedBy);
  if (startEnd == eFieldEnd::kDelimiter && stoppedBy == '\t') {
    start_.assign(field.text, field.size);
    sFieldText end = field;
    startEnd = reader_->ReadPiece(",\t\n", end, stoppedBy);
    if (startEnd == eFieldEnd::kReadError) return Fail();
    if (startEnd == eFieldEnd::kEndOfFile || stoppedBy != ',') {
      if (startEnd == eFieldEnd::kEndOfFile) stoppedBy = 0;
      if (ReadLabelLine(*reader_, field.firstLine, start_, end, stoppedBy, record)) return true;
      return Fail();
    }
    // A comma before the end of the second field: a plain record's start field after all.
    start_ += '\t';
    JoinStartField(end, start_, field);
  } else if (startEnd == eFieldEnd::kDelimiter && stoppedBy == '\n') {
    // A line without a comma or a tab joins the next, up to the next comma, as it always has.
    start_.assign(field.text, field.size);
    start_ += '\n';
    field.hasLineEnd = true;
    sFieldText rest = field;
    startEnd = reader_->ReadPiece(",", rest, stoppedBy);
    JoinStartField(rest, start_, field);
  }
  if (startEnd != eFieldEnd::kDelimiter) {
    ending_.readFailed = startEnd == eFieldEnd::kReadError;
    if (field.size > 0) ending_.droppedTextLine = field.firstLine;
    done_ = true;
    return false;
  }
  bool partOver59 = false;
  const sFieldNumber from = ReadSeconds(field.text, field.size, partOver59);
  record.span.cFrom = from.value;
  record.line = field.firstLine;
  record.notes = StartFieldNotes(field, from, partOver59);
  const eFieldEnd endEnd = reader_->ReadField('\n', field);
  if (endEnd == eFieldEnd::kReadError) return Fail();
  const sFieldNumber to = ReadSeconds(field.text, field.size, partOver59);
  record.span.cTo = to.value;
  record.notes |= EndFieldNotes(to, partOver59);
  return true;
}

bool CutListRecords::Fail() {
  ending_.readFailed = true;
  done_ = true;
  return false;
}

// The standard streams' default notation is %g: six significant digits, trailing zeros
// dropped, exponent form below 1e-4 and from 1e6 on. WriteGeneralNumber writes those same
// characters without parsing a format or asking the locale, which made %g most of the cost of a
// run with many short spans. The lines are made in a block of their own and handed over a block
// at a time: a span's two lines cost two copies of a label and two numbers, and no call.
class EchoLines {
 public:
  explicit EchoLines(Report& report)
      : report_(report),
        from_(kEchoFromLabel),
        to_(kEchoToLabel),
        spanMaxBytes_(from_.bytes + to_.bytes + 2 * (kGeneralNumberMaxChars + 1)),
        block_(new char[kBlockBytes]) {}
  ~EchoLines() { Send(); }
  EchoLines(const EchoLines&) = delete;
  EchoLines& operator=(const EchoLines&) = delete;

  void Add(const sCRange& span) {
    if (kBlockBytes - used_ < spanMaxBytes_) Send();
    char* out = block_.get() + used_;
    out = Put(from_, span.cFrom, out);
    out = Put(to_, span.cTo, out);
    used_ = static_cast<std::size_t>(out - block_.get());
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 << 10;

  // A line's label, kept in a field of fixed size so that it is put in place in one copy; the
  // bytes past it are overwritten by the number.
  struct sLabel {
    explicit sLabel(const char* text) : bytes(std::min(std::strlen(text), sizeof field)) {
      std::memcpy(field, text, bytes);
    }
    char field[16] = {};
    std::size_t bytes;
  };

  static char* Put(const sLabel& label, double seconds, char* out) {
    std::memcpy(out, label.field, sizeof label.field);
    out = WriteGeneralNumber(seconds, out + label.bytes);
    *out = '\n';
    return out + 1;
  }

  void Send() {
    if (used_ > 0) report_.AsciiLines(block_.get(), used_);
    used_ = 0;
  }

  Report& report_;
  sLabel from_;
  sLabel to_;
  std::size_t spanMaxBytes_;  // both lines of a span at their longest, line feeds and all
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

void EchoCutList(const SpanList& spans, Report& report) {
  EchoLines echo(report);
  for (const sCRange& span : spans) echo.Add(span);
}

StageResult OpenCutList(const std::string& cutListName, FileStream& cutList) {
  sSystemError error;
  cutList = OpenRegularFileForReading(cutListName, error);
  if (!cutList) return sFailure(kMsgKtlOpenFailed, cutListName, error);
  return std::nullopt;
}
