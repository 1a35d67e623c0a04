#include "splice/subtitle_lists.h"

#include <cstdint>
#include <string>

#include "splice/line_list.h"
#include "splice/list_label.h"

namespace {

// The character a WebVTT character reference names: the named ones a cue's text uses, and any
// numeric one; 0 for a reference that is none of these (it stays as written).
std::uint32_t ReferencedCharacter(const char* name, std::size_t size) {
  static const struct {
    const char* name;
    std::uint32_t character;
  } kNamed[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},     {"nbsp", ' '},
                {"quot", '"'}, {"apos", '\''}, {"lrm", 0x200E}, {"rlm", 0x200F}};
  for (const auto& named : kNamed) {
    if (std::strlen(named.name) == size && std::memcmp(named.name, name, size) == 0)
      return named.character;
  }
  if (size < 2 || name[0] != '#') return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  std::uint32_t value = 0;
  std::size_t i = hex ? 2 : 1;
  if (i == size || size - i > 8) return 0;
  for (; i < size; ++i) {
    const char c = name[i];
    unsigned digit = 16;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= (hex ? 16u : 10u)) return 0;
    value = value * (hex ? 16 : 10) + digit;
  }
  // A reference to no character (0, a surrogate, past U+10FFFF) stands for U+FFFD, as HTML has it.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0xFFFD;
  return value;
}

void AppendUtf8(std::uint32_t character, std::string& out) {
  unsigned char bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), PutUtf8(character, bytes));
}

// A WebVTT cue's text line as the words it shows: every tag from '<' to its '>' (or the end of
// the line) taken out, each character reference replaced by its character.
void CueTextOf(const char* text, std::size_t size, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < size;) {
    const char c = text[i];
    if (c == '<') {
      const void* close = std::memchr(text + i, '>', size - i);
      i = close == nullptr ? size
                           : static_cast<std::size_t>(static_cast<const char*>(close) - text) + 1;
      continue;
    }
    if (c == '&') {
      std::size_t end = i + 1;
      while (end < size && end - i <= 10 && text[end] != ';' && text[end] != '&' &&
             text[end] != '<' && !IsBlank(text[end])) {
        ++end;
      }
      if (end < size && text[end] == ';') {
        const std::uint32_t character = ReferencedCharacter(text + i + 1, end - i - 1);
        if (character != 0) {
          AppendUtf8(character, out);
          i = end + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
}

// How a subtitle file's lines are read. A block runs up to a blank line:
//
//   state      | blank line          | time line ("-->")        | any other line
//   -----------+---------------------+--------------------------+------------------------------
//   kFirstLine | WebVTT: the first line is "WEBVTT" (then kHeader) or noted and read as kBetween
//   kHeader    | kBetween            | kHeader                  | kHeader
//   kBetween   | kBetween            | a cue starts: kInCue     | SRT: a number, kNumbered;
//              |                     |                          |   text, noted, kPassing
//              |                     |                          | WebVTT: NOTE, STYLE, REGION,
//              |                     |                          |   kPassing; else kNumbered
//   kNumbered  | noted, kBetween     | a cue starts: kInCue     | noted, kPassing
//   kInCue     | the cue, kBetween   | the cue; the line starts | its text (SRT holds a number
//              |                     |   the next one           |   line: the next cue's, or text)
//   kPassing   | kBetween            | kPassing                 | kPassing
//
// A cue whose times give no span is noted at its time line, and its text passed over.
enum class eState { kFirstLine, kHeader, kBetween, kNumbered, kInCue, kPassing };

class SubtitleRecords : public CutListRecords {
 public:
  SubtitleRecords(ByteSource& source, bool webVtt)
      : lines_(source), webVtt_(webVtt), state_(webVtt ? eState::kFirstLine : eState::kBetween) {}

  bool Next(sCutListRecord& record) override;

  const sCutListEnd& Ending() const override { return ending_; }

 private:
  enum class eStep { kGoOn, kRecord };

  bool NextLine(sLine& line);
  eStep OnLine(const sLine& line, sCutListRecord& record);
  eStep StartCue(const sLine& line, const char* arrow, sCutListRecord& record);
  void AddText(const char* text, std::size_t size, sCutListRecord& record);
  void AddHeldNumber(sCutListRecord& record);

  LineList lines_;
  const bool webVtt_;
  eState state_;
  std::int64_t numberedLine_ = 0;  // the number or identifier line of kNumbered
  std::string stash_;              // a time line that ended a cue, for the next record
  std::int64_t stashLine_ = 0;
  bool haveStash_ = false;
  std::string heldNumber_;  // SRT: a number line in a cue's text, until the next line tells
  bool holdingNumber_ = false;
  std::string cueText_;  // a WebVTT text line without its tags
  sCutListEnd ending_;
};

bool SubtitleRecords::NextLine(sLine& line) {
  if (haveStash_) {
    haveStash_ = false;
    line.text = stash_.data();
    line.size = stash_.size();
    line.number = stashLine_;
    return true;
  }
  return lines_.Next(line);
}

bool SubtitleRecords::Next(sCutListRecord& record) {
  sLine line;
  while (NextLine(line)) {
    if (OnLine(line, record) == eStep::kRecord) return true;
  }
  ending_ = lines_.ending();
  const eState last = state_;
  state_ = eState::kPassing;
  if (last == eState::kInCue) {
    AddHeldNumber(record);
    return true;
  }
  if (last == eState::kNumbered) {
    SkipRecord(record, numberedLine_, kFormNoTimeLine);
    return true;
  }
  return false;
}

SubtitleRecords::eStep SubtitleRecords::OnLine(const sLine& line, sCutListRecord& record) {
  if (state_ == eState::kFirstLine) {
    if (StartsWithWord(line.text, line.size, "WEBVTT")) {
      state_ = eState::kHeader;
      return eStep::kGoOn;
    }
    state_ = eState::kBetween;
    // The line is still read as the first of the cues, once the note is given.
    stash_.assign(line.text, line.size);
    stashLine_ = line.number;
    haveStash_ = true;
    SkipRecord(record, line.number, kFormNotWebVtt);
    return eStep::kRecord;
  }
  const bool blank = IsBlankLine(line);
  // In a cue's text only a line that opens with a time can start the next cue; elsewhere any
  // line with an arrow is a time line, to be read or noted.
  const char* arrow = blank                      ? nullptr
                      : state_ == eState::kInCue ? FindTimeLineArrow(line)
                                                 : FindArrow(line.text, line.size);
  switch (state_) {
    case eState::kFirstLine:
    case eState::kHeader:
    case eState::kPassing:
      if (blank) state_ = eState::kBetween;
      return eStep::kGoOn;
    case eState::kBetween:
      if (blank) return eStep::kGoOn;
      // A comment may hold an arrow, which no cue's identifier may.
      if (webVtt_ && (StartsWithWord(line.text, line.size, "NOTE") ||
                      StartsWithWord(line.text, line.size, "STYLE") ||
                      StartsWithWord(line.text, line.size, "REGION"))) {
        state_ = eState::kPassing;
        return eStep::kGoOn;
      }
      if (arrow != nullptr) return StartCue(line, arrow, record);
      if (webVtt_ || IsNumberLine(line.text, line.size)) {
        state_ = eState::kNumbered;
        numberedLine_ = line.number;
        return eStep::kGoOn;
      }
      state_ = eState::kPassing;
      SkipRecord(record, line.number, kFormNoTimeLine);
      return eStep::kRecord;
    case eState::kNumbered:
      if (arrow != nullptr) return StartCue(line, arrow, record);
      state_ = blank ? eState::kBetween : eState::kPassing;
      SkipRecord(record, numberedLine_, kFormNoTimeLine);
      return eStep::kRecord;
    case eState::kInCue:
      if (blank) {
        state_ = eState::kBetween;
        AddHeldNumber(record);
        return eStep::kRecord;
      }
      if (arrow != nullptr) {
        // The blank line before the next cue is missing: its number line is no text.
        holdingNumber_ = false;
        stash_.assign(line.text, line.size);
        stashLine_ = line.number;
        haveStash_ = true;
        state_ = eState::kBetween;
        return eStep::kRecord;
      }
      if (!webVtt_ && IsNumberLine(line.text, line.size)) {
        AddHeldNumber(record);
        heldNumber_.assign(line.text, line.size);
        holdingNumber_ = true;
        return eStep::kGoOn;
      }
      AddHeldNumber(record);
      AddText(line.text, line.size, record);
      return eStep::kGoOn;
  }
  return eStep::kGoOn;
}

// Reads the time line "START --> END [settings]" into a new record: its start is all that
// stands before the arrow, its end the first word after it.
SubtitleRecords::eStep SubtitleRecords::StartCue(const sLine& line, const char* arrow,
                                                 sCutListRecord& record) {
  StartRecord(record, line.number);
  const char* startText = line.text;
  std::size_t startSize = static_cast<std::size_t>(arrow - line.text);
  TrimSpace(startText, startSize);
  const char* const lineEnd = line.text + line.size;
  const char* endText = arrow + 3;
  while (endText != lineEnd && IsBlank(*endText)) ++endText;

  sFormTime time;
  const char* at = startText;
  if (ReadClockTime(at, startText + startSize, time) && at == startText + startSize) {
    SetStart(record, time);
    if (time.partOver) record.notes |= kFormStartPartOver;
  } else {
    record.notes |= kFormStartUnreadable;
  }
  // The end time is the first word after the arrow: settings may follow it after a blank.
  at = endText;
  if (ReadClockTime(at, lineEnd, time) && (at == lineEnd || IsBlank(*at))) {
    SetEnd(record, time);
    if (time.partOver) record.notes |= kFormEndPartOver;
  } else {
    record.notes |= kFormEndUnreadable;
  }
  EndRecord(record);
  holdingNumber_ = false;
  if (record.skipped) {
    state_ = eState::kPassing;
    return eStep::kRecord;
  }
  state_ = eState::kInCue;
  return eStep::kGoOn;
}

void SubtitleRecords::AddText(const char* text, std::size_t size, sCutListRecord& record) {
  if (webVtt_ &&
      (std::memchr(text, '<', size) != nullptr || std::memchr(text, '&', size) != nullptr)) {
    CueTextOf(text, size, cueText_);
    text = cueText_.data();
    size = cueText_.size();
  }
  if (record.hasLabel) AppendLabelText(record.label, " ", 1);
  AppendLabelText(record.label, text, size);
  record.hasLabel = true;
}

// A number line held in a cue's text turned out to be text: it goes into the label.
void SubtitleRecords::AddHeldNumber(sCutListRecord& record) {
  if (!holdingNumber_) return;
  holdingNumber_ = false;
  AddText(heldNumber_.data(), heldNumber_.size(), record);
}

}  // namespace

std::unique_ptr<CutListRecords> ReadSrtRecords(ByteSource& source) {
  return std::make_unique<SubtitleRecords>(source, false);
}

std::unique_ptr<CutListRecords> ReadWebVttRecords(ByteSource& source) {
  return std::make_unique<SubtitleRecords>(source, true);
}
