#include "splice/ktl_list.h"

#include <algorithm>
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
    if (ReadPlainRecord(record)) {
      record.notes = 0;
      record.hasLabel = false;
      record.label.clear();
      return true;
    }
    return ReadAnyRecord(record);
  }

  const sCutListEnd& Ending() const override { return ending_; }

 private:
  bool ReadPlainRecord(sCutListRecord& record);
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
  if (!ReadPlainNumber(at, end, record.span.cFrom, record.exactFrom)) return false;
  while (at != end && *at == ' ') ++at;  // a tab here would make a label line
  if (at == end || *at != ',') return false;
  at = PassBlanks(at + 1, end);
  if (!ReadPlainNumber(at, end, record.span.cTo, record.exactTo)) return false;
  while (at != end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
  if (at == end || *at != '\n') return false;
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
