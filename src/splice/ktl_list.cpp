#include "splice/ktl_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "splice/field_number.h"
#include "splice/list_text.h"
#include "splice/time_field.h"

namespace {

const sNoteText kKtlNoteTexts[] = {
    {kKtlJoinedLine, kDryNoteJoinedLine},         {kKtlStartNoNumber, kDryNoteStartNoNumber},
    {kKtlStartTextAfter, kDryNoteStartTextAfter}, {kKtlStartTimePart, kDryNoteStartTimePart},
    {kKtlEndNoNumber, kDryNoteEndNoNumber},       {kKtlEndTextAfter, kDryNoteEndTextAfter},
    {kKtlEndTimePart, kDryNoteEndTimePart},       {kKtlFrequencyLine, kDryNoteFrequencyLine},
};

}  // namespace

// A point label is Audacity's mark of a moment: that says more than "empty".
const sFormNotes kKtlNotes = {kKtlNoteTexts, sizeof kKtlNoteTexts / sizeof kKtlNoteTexts[0], 7,
                              {kKtlPointLabel, kDryNotePointLabel}};

namespace {

unsigned StartFieldNotes(const sFieldText& field, const sFieldNumber& number, bool partOver59) {
  unsigned notes = 0;
  if (field.hasLineEnd) notes |= kKtlJoinedLine;
  if (!number.hasNumber) notes |= kKtlStartNoNumber;
  if (number.textAfter) notes |= kKtlStartTextAfter;
  if (partOver59) notes |= kKtlStartTimePart;
  return notes;
}

unsigned EndFieldNotes(const sFieldNumber& number, bool partOver59) {
  unsigned notes = 0;
  if (!number.hasNumber) notes |= kKtlEndNoNumber;
  if (number.textAfter) notes |= kKtlEndTextAfter;
  if (partOver59) notes |= kKtlEndTimePart;
  return notes;
}

// Audacity writes each label's spectral selection, where it has one, on the line after it:
// a backslash, a tab, then the low and the high frequency.
bool IsFrequencyLineStart(unsigned char first, unsigned char second) {
  return first == '\\' && second == '\t';
}

const char* PassBlanks(const char* at, const char* end) {
  while (at != end && (*at == ' ' || *at == '\t')) ++at;
  return at;
}

// The value of a run of at most nine digits at p, moving p past it; false for none or more.
bool ReadShortDigits(const char*& p, const char* end, std::uint64_t& value) {
  const char* const first = p;
  value = 0;
  while (p != end && *p >= '0' && *p <= '9' && p - first < 10) value = value * 10 + (*p++ - '0');
  return p != first && p - first <= 9;
}

// A colon time at at ("1:30", "1:02:03.5", a '-' in front) whose parts after the first are
// below 60, read in one pass as the field readers read it: the exact sum of its parts rounded
// once to a double, the same bits as ReadFieldSeconds, and the exact time; at moves past it.
// False, at unmoved, for anything else (a part of 60 or more, which has its note; a '+'; parts
// too long), which the field readers take.
bool ReadPlainColonTime(const char*& at, const char* end, double& value, sExactTime& exact) {
  const char* p = at;
  sPlainDecimal number;
  if (p != end && *p == '-') {
    number.negative = true;
    ++p;
  }
  std::uint64_t parts[3];
  std::size_t count = 0;
  for (;;) {
    if (!ReadShortDigits(p, end, parts[count])) return false;
    if (count++ > 0 && parts[count - 1] >= 60) return false;
    if (count == 3 || end - p < 2 || *p != ':' || p[1] < '0' || p[1] > '9') break;
    ++p;
  }
  if (count < 2) return false;
  const std::uint64_t whole =
      count == 2 ? parts[0] * 60 + parts[1] : parts[0] * 3600 + parts[1] * 60 + parts[2];
  number.significand = whole;
  for (std::uint64_t rest = whole; rest > 0; rest /= 10) ++number.digits;
  if (number.digits == 0) number.digits = 1;
  if (p != end && *p == '.') {
    const char* const fraction = p + 1;
    p = ScanDigitRun(fraction, end, number);
    if (p == nullptr) return false;
    number.exponent = -(p - fraction);
  }
  if (!ExactInOneStep(number, value)) return false;
  exact = ExactOfPlainDecimal(number);
  at = p;
  return true;
}

// A plain decimal number or a plain colon time at at, as ReadPlainNumber and
// ReadPlainColonTime read them.
bool ReadPlainSeconds(const char*& at, const char* end, double& value, sExactTime& exact) {
  const char* const start = at;
  if (ReadPlainNumber(at, end, value, exact) && (at == end || *at != ':')) return true;
  at = start;
  return ReadPlainColonTime(at, end, value, exact);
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

class KtlRecords : public CutListRecords {
 public:
  explicit KtlRecords(ByteSource& source) : text_(source) {}

  bool Next(sCutListRecord& record) override {
    if (done_) return false;
    if (ReadPlainRecord(record)) return true;
    return ReadAnyRecord(record);
  }

  const sCutListEnd& Ending() const override { return ending_; }

 private:
  bool ReadPlainRecord(sCutListRecord& record);
  bool ReadPlainLabelLine(const char* at, const char* end, sCutListRecord& record);
  bool ReadAnyRecord(sCutListRecord& record);
  bool ReadLabelLine(std::int64_t line, const sFieldText& end, unsigned char stoppedBy,
                     sCutListRecord& record);
  bool Fail();

  ListText text_;
  std::string start_;  // a start field read in pieces (a label line's, a joined line's)
  sCutListEnd ending_;
  bool done_ = false;
};

// Almost every record is two plain decimal numbers: "start,end" and its line feed, with at most
// blanks around the numbers and a carriage return before the line feed. Such a record lying
// wholly in the read block is read here in one pass, to the same bits and with the same (no)
// notes as the field readers give it, and its line is given. Anything else, and a record that
// runs past the block, returns false with nothing read, for the field readers to take.
inline bool KtlRecords::ReadPlainRecord(sCutListRecord& record) {
  const char* const end = text_.UnreadEnd();
  const char* at = PassBlanks(text_.UnreadBegin(), end);
  if (!ReadPlainSeconds(at, end, record.span.cFrom, record.exactFrom)) return false;
  if (at != end && *at == '\t') return ReadPlainLabelLine(at + 1, end, record);
  while (at != end && *at == ' ') ++at;  // a tab here would have made a label line
  if (at == end || *at != ',') return false;
  at = PassBlanks(at + 1, end);
  if (!ReadPlainSeconds(at, end, record.span.cTo, record.exactTo)) return false;
  while (at != end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
  if (at == end || *at != '\n') return false;
  record.notes = 0;
  record.hasLabel = false;
  record.label.clear();
  record.line = text_.PassLine(at + 1);
  return true;
}

// Audacity's label line "start<TAB>end<TAB>label" (or "start<TAB>end") of plain times whose
// line lies wholly in the read block, read in one pass from just after the start's tab, to
// what ReadLabelLine gives it. A label line with a note (a point label, a frequency line after
// it, text after a number) or anything else returns false with nothing taken.
bool KtlRecords::ReadPlainLabelLine(const char* at, const char* end, sCutListRecord& record) {
  if (!ReadPlainSeconds(at, end, record.span.cTo, record.exactTo)) return false;
  while (at != end && (*at == ' ' || *at == '\r')) ++at;
  if (at == end || (*at != '\t' && *at != '\n')) return false;
  if (record.span.cFrom == record.span.cTo) return false;  // a point label: it has its note
  const char* label = at;
  const char* labelEnd = at;
  if (*at == '\t') {
    label = at + 1;
    labelEnd = static_cast<const char*>(std::memchr(label, '\n', static_cast<std::size_t>(end - label)));
    if (labelEnd == nullptr) return false;
    at = labelEnd;
  }
  // The next line must be seen, to know it is not the label's frequency line.
  if (end - (at + 1) < 2 || IsFrequencyLineStart(static_cast<unsigned char>(at[1]),
                                                 static_cast<unsigned char>(at[2]))) {
    return false;
  }
  if (labelEnd != label && labelEnd[-1] == '\r') --labelEnd;
  record.label.assign(label, static_cast<std::size_t>(labelEnd - label));
  record.hasLabel = true;
  record.notes = 0;
  record.line = text_.PassLine(at + 1);
  return true;
}

bool KtlRecords::ReadAnyRecord(sCutListRecord& record) {
  record = sCutListRecord();
  sFieldText field;
  unsigned char stoppedBy = 0;
  // A line that begins with "start<TAB>" may be a label line, and one that has neither a comma
  // nor a tab joins the next line.
  eFieldEnd startEnd = text_.ReadFieldUpTo(',', ",\t\n", field, stoppedBy);
  if (startEnd == eFieldEnd::kDelimiter && stoppedBy == '\t') {
    start_.assign(field.text, field.size);
    sFieldText end = field;
    startEnd = text_.ReadPiece(",\t\n", end, stoppedBy);
    if (startEnd == eFieldEnd::kReadError) return Fail();
    if (startEnd == eFieldEnd::kEndOfFile || stoppedBy != ',') {
      if (startEnd == eFieldEnd::kEndOfFile) stoppedBy = 0;
      if (ReadLabelLine(field.firstLine, end, stoppedBy, record)) return true;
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
    startEnd = text_.ReadPiece(",", rest, stoppedBy);
    JoinStartField(rest, start_, field);
  }
  if (startEnd != eFieldEnd::kDelimiter) {
    ending_.readFailed = startEnd == eFieldEnd::kReadError;
    if (field.size > 0) ending_.droppedTextLine = field.firstLine;
    done_ = true;
    return false;
  }
  bool partOver59 = false;
  const sFieldNumber from = ReadFieldSeconds(field.text, field.size, partOver59);
  record.span.cFrom = from.value;
  record.exactFrom = from.exact;
  record.line = field.firstLine;
  record.notes = StartFieldNotes(field, from, partOver59);
  const eFieldEnd endEnd = text_.ReadField('\n', field);
  if (endEnd == eFieldEnd::kReadError) return Fail();
  const sFieldNumber to = ReadFieldSeconds(field.text, field.size, partOver59);
  record.span.cTo = to.value;
  record.exactTo = to.exact;
  record.notes |= EndFieldNotes(to, partOver59);
  return true;
}

// The rest of a label line at line whose start field is in start_ and whose end field is end,
// ended by stoppedBy: a tab before the label, a line feed, or 0 for the end of the file.
// False on a read error.
bool KtlRecords::ReadLabelLine(std::int64_t line, const sFieldText& end, unsigned char stoppedBy,
                               sCutListRecord& record) {
  bool partOver59 = false;
  const sFieldNumber from = ReadFieldSeconds(start_.data(), start_.size(), partOver59);
  record.span.cFrom = from.value;
  record.exactFrom = from.exact;
  record.line = line;
  record.hasLabel = true;
  record.notes = StartFieldNotes(sFieldText(), from, partOver59);
  const sFieldNumber to = ReadFieldSeconds(end.text, end.size, partOver59);
  record.span.cTo = to.value;
  record.exactTo = to.exact;
  record.notes |= EndFieldNotes(to, partOver59);
  if (from.hasNumber && to.hasNumber && from.value == to.value) record.notes |= kKtlPointLabel;
  if (stoppedBy == '\t') {
    sFieldText label;
    const eFieldEnd labelEnd = text_.ReadPiece("\n", label, stoppedBy);
    if (labelEnd == eFieldEnd::kReadError) return false;
    record.label.assign(label.text, label.size);
    if (!record.label.empty() && record.label.back() == '\r') record.label.pop_back();
    if (labelEnd == eFieldEnd::kEndOfFile) stoppedBy = 0;
  }
  unsigned char first = 0;
  unsigned char second = 0;
  if (stoppedBy == '\n' && text_.PeekTwo(first, second) && IsFrequencyLineStart(first, second)) {
    sFieldText frequencies;
    if (text_.ReadField('\n', frequencies) == eFieldEnd::kReadError) return false;
    record.notes |= kKtlFrequencyLine;
  }
  return true;
}

bool KtlRecords::Fail() {
  ending_.readFailed = true;
  done_ = true;
  return false;
}

}  // namespace

std::unique_ptr<CutListRecords> ReadKtlRecords(ByteSource& source) {
  return std::make_unique<KtlRecords>(source);
}
