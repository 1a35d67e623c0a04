#include "splice/text_lists.h"

#include <algorithm>
#include <string>

#include "splice/line_list.h"
#include "splice/list_label.h"

namespace {

// Reads a start or end field into the record: an empty one is what the form says it stands for
// (emptyMeans), one that is no time is noted with unreadable.
enum class eEmptyField { kZero, kAudioEnd, kUnreadable };

void ReadStartField(const char* text, std::size_t size, eEmptyField empty, unsigned unreadable,
                    sCutListRecord& record) {
  TrimSpace(text, size);
  sFormTime time;
  if (size == 0 && empty == eEmptyField::kZero) {
    time.exact = ExactDecimal(false, 0, 0);
  } else if (!ReadSecondsField(text, size, time)) {
    record.notes |= unreadable;
    return;
  }
  SetStart(record, time);
  if (time.partOver) record.notes |= kFormStartPartOver;
}

void ReadEndField(const char* text, std::size_t size, eEmptyField empty, unsigned unreadable,
                  sCutListRecord& record) {
  TrimSpace(text, size);
  sFormTime time;
  if (size == 0 && empty == eEmptyField::kAudioEnd) {
    record.toAudioEnd = true;
    return;
  }
  if (!ReadSecondsField(text, size, time)) {
    record.notes |= unreadable;
    return;
  }
  SetEnd(record, time);
  if (time.partOver) record.notes |= kFormEndPartOver;
}

// LosslessCut's rows. A field that opens with a quote runs to the closing quote (a doubled one
// standing for one quote) across line ends, and what follows the closing quote up to the comma
// joins it; any other field runs to the comma or the end of the line.
class LosslessCutRecords : public CutListRecords {
 public:
  explicit LosslessCutRecords(ByteSource& source) : lines_(source) {}

  bool Next(sCutListRecord& record) override {
    while (lines_.Next(line_)) {
      if (IsBlankLine(line_)) continue;
      ReadRow(record);
      return true;
    }
    return false;
  }

  const sCutListEnd& Ending() const override { return lines_.ending(); }

 private:
  // A field as read: its text (in the line or in the copy of a quoted field) and whether a comma
  // ended it (else the end of the line did).
  struct sField {
    const char* text = "";
    std::size_t size = 0;
    bool comma = false;
  };

  void ReadRow(sCutListRecord& record);
  void ReadField(std::string& copy, sField& field, bool& openQuote);

  LineList lines_;
  sLine line_;
  std::size_t at_ = 0;  // where the next field starts in line_
  std::string start_;
  std::string end_;
  std::string name_;
};

void LosslessCutRecords::ReadRow(sCutListRecord& record) {
  StartRecord(record, line_.number);
  at_ = 0;
  bool openQuote = false;
  sField field;
  ReadField(start_, field, openQuote);
  if (!field.comma) {
    record.notes |= kFormMissingField;
    EndRecord(record);
    return;
  }
  ReadStartField(field.text, field.size, eEmptyField::kZero, kFormStartUnreadable, record);
  ReadField(end_, field, openQuote);
  ReadEndField(field.text, field.size, eEmptyField::kAudioEnd, kFormEndUnreadable, record);
  if (field.comma) {
    ReadField(name_, field, openQuote);
    record.hasLabel = field.size > 0;
    AppendLabelText(record.label, field.text, field.size);
    // Columns after the name are passed over, a quoted one's line ends included.
    while (field.comma) ReadField(name_, field, openQuote);
  }
  if (openQuote) record.notes |= kFormOpenQuote;
  EndRecord(record);
}

void LosslessCutRecords::ReadField(std::string& copy, sField& field, bool& openQuote) {
  const char* text = line_.text;
  if (at_ >= line_.size || text[at_] != '"') {
    const std::size_t from = std::min(at_, line_.size);
    const void* comma = std::memchr(text + from, ',', line_.size - from);
    const std::size_t stop = comma != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(comma) - text)
                                 : line_.size;
    field.text = text + from;
    field.size = stop - from;
    field.comma = comma != nullptr;
    at_ = stop + 1;
    return;
  }
  copy.clear();
  ++at_;
  for (;;) {
    if (at_ >= line_.size) {
      // A line too long to keep has lost its end, the closing quote with it: the field ends
      // with what was kept, rather than taking in the lines after it.
      if (line_.cut) {
        field.comma = false;
        break;
      }
      if (!lines_.Next(line_)) {
        openQuote = true;
        field.comma = false;
        break;
      }
      if (copy.size() < kMaxFieldBytes) copy += '\n';
      at_ = 0;
      continue;
    }
    const char* quote =
        static_cast<const char*>(std::memchr(line_.text + at_, '"', line_.size - at_));
    const std::size_t stop =
        quote != nullptr ? static_cast<std::size_t>(quote - line_.text) : line_.size;
    copy.append(line_.text + at_,
                std::min(stop - at_, kMaxFieldBytes - std::min(copy.size(), kMaxFieldBytes)));
    at_ = stop;
    if (quote == nullptr) continue;
    ++at_;
    if (at_ < line_.size && line_.text[at_] == '"') {
      if (copy.size() < kMaxFieldBytes) copy += '"';
      ++at_;
      continue;
    }
    // After the closing quote: the rest up to the comma joins the field.
    const void* comma = std::memchr(line_.text + at_, ',', line_.size - at_);
    const std::size_t end =
        comma != nullptr ? static_cast<std::size_t>(static_cast<const char*>(comma) - line_.text)
                         : line_.size;
    copy.append(line_.text + at_,
                std::min(end - at_, kMaxFieldBytes - std::min(copy.size(), kMaxFieldBytes)));
    field.comma = comma != nullptr;
    at_ = end + 1;
    break;
  }
  field.text = copy.data();
  field.size = copy.size();
}

// A line's fields as Kaldi splits them: runs of anything but white space.
constexpr std::size_t kKaldiFields = 5;

std::size_t SplitWords(const sLine& line, const char* (&words)[kKaldiFields + 1],
                       std::size_t (&sizes)[kKaldiFields + 1]) {
  const char* at = line.text;
  const char* const end = line.text + line.size;
  std::size_t count = 0;
  while (count <= kKaldiFields) {
    while (at != end && (IsBlank(*at) || *at == '\r' || *at == '\f' || *at == '\v')) ++at;
    if (at == end) break;
    words[count] = at;
    while (at != end && !IsBlank(*at) && *at != '\r' && *at != '\f' && *at != '\v') ++at;
    sizes[count] = static_cast<std::size_t>(at - words[count]);
    ++count;
  }
  return count;
}

// Which lines of a segments file are the input's.
enum class eRecordings { kUnknown, kNamedInput, kAll, kNone };

class KaldiRecords : public CutListRecords {
 public:
  KaldiRecords(ByteSource& source, const std::string& inputName)
      : source_(source), lines_(source), base_(BaseOf(inputName)) {}

  bool Next(sCutListRecord& record) override {
    sLine line;
    while (lines_.Next(line)) {
      if (firstLine_ == 0) firstLine_ = line.number;
      if (ReadLine(line, record)) return true;
    }
    // A stream that could not be read through first is known only now to name no input.
    if (unsureOfRecordings_ && !anyUsed_ && !notedNone_ && !lines_.ending().readFailed) {
      notedNone_ = true;
      SkipRecord(record, firstLine_, kFormNoRecordingForInput);
      return true;
    }
    return false;
  }

  const sCutListEnd& Ending() const override { return lines_.ending(); }

 private:
  static std::string BaseOf(const std::string& name);
  bool ReadLine(const sLine& line, sCutListRecord& record);
  void ChooseRecordings(const char* first, std::size_t size);

  ByteSource& source_;
  LineList lines_;
  std::string base_;
  eRecordings recordings_ = eRecordings::kUnknown;
  bool notedNone_ = false;
  bool unsureOfRecordings_ = false;  // a stream, read once: its recordings were not counted
  bool anyUsed_ = false;
  std::int64_t firstLine_ = 0;
};

// The input's last path component without its extension, as a recording-id names it.
std::string KaldiRecords::BaseOf(const std::string& name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] != '/' && name[start - 1] != '\\') --start;
  const std::size_t dot = name.rfind('.');
  const std::size_t end = dot == std::string::npos || dot < start ? name.size() : dot;
  return name.substr(start, end - start);
}

// Decided at the first line that names a recording: the input's settles it; else the file is
// read through once more to see whether it names one recording only.
void KaldiRecords::ChooseRecordings(const char* first, std::size_t size) {
  if (size == base_.size() && std::memcmp(first, base_.data(), size) == 0) {
    recordings_ = eRecordings::kNamedInput;
    return;
  }
  const std::string only(first, size);
  const auto all = std::make_unique<LineList>(source_);
  sLine line;
  bool several = false;
  while (all->Next(line)) {
    const char* words[kKaldiFields + 1];
    std::size_t sizes[kKaldiFields + 1];
    if (SplitWords(line, words, sizes) < 2) continue;
    if (sizes[1] == base_.size() && std::memcmp(words[1], base_.data(), sizes[1]) == 0) {
      recordings_ = eRecordings::kNamedInput;
      return;
    }
    several =
        several || sizes[1] != only.size() || std::memcmp(words[1], only.data(), sizes[1]) != 0;
  }
  if (all->ending().readFailed) {
    // A stream (standard input, a pipe) goes one way: only the input's own recording-id can be
    // known to be its.
    recordings_ = eRecordings::kNamedInput;
    unsureOfRecordings_ = true;
    return;
  }
  recordings_ = several ? eRecordings::kNone : eRecordings::kAll;
}

// True where the line gives a record: an utterance of the input's, or a note.
bool KaldiRecords::ReadLine(const sLine& line, sCutListRecord& record) {
  const char* words[kKaldiFields + 1];
  std::size_t sizes[kKaldiFields + 1];
  const std::size_t count = SplitWords(line, words, sizes);
  if (count == 0) return false;
  if (count < 2) {
    SkipRecord(record, line.number, kFormMissingField);
    return true;
  }
  if (recordings_ == eRecordings::kUnknown) ChooseRecordings(words[1], sizes[1]);
  if (recordings_ == eRecordings::kNone) {
    if (notedNone_) return false;
    notedNone_ = true;
    SkipRecord(record, line.number, kFormNoRecordingForInput);
    return true;
  }
  if (recordings_ == eRecordings::kNamedInput &&
      (sizes[1] != base_.size() || std::memcmp(words[1], base_.data(), sizes[1]) != 0)) {
    return false;
  }
  anyUsed_ = true;
  StartRecord(record, line.number);
  if (count < 4) {
    record.notes |= kFormMissingField;
  } else if (count > kKaldiFields) {
    record.notes |= kFormExtraFields;
  } else {
    ReadStartField(words[2], sizes[2], eEmptyField::kUnreadable, kFormStartUnreadable, record);
    ReadEndField(words[3], sizes[3], eEmptyField::kUnreadable, kFormEndUnreadable, record);
    // extract-segments reads an end of -1 as the end of the recording.
    if ((record.notes & kFormEndUnreadable) == 0 && record.span.cTo == -1) {
      record.toAudioEnd = true;
      record.exactTo = sExactTime();
      record.notes &= ~kFormEndPartOver;
    }
  }
  record.hasLabel = true;
  AppendLabelText(record.label, words[0], sizes[0]);
  EndRecord(record);
  return true;
}

}  // namespace

std::unique_ptr<CutListRecords> ReadLosslessCutRecords(ByteSource& source) {
  return std::make_unique<LosslessCutRecords>(source);
}

std::unique_ptr<CutListRecords> ReadKaldiRecords(ByteSource& source, const std::string& inputName) {
  return std::make_unique<KaldiRecords>(source, inputName);
}
