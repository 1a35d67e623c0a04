#include "splice/cue_sheet.h"

#include <cstdint>
#include <utility>

#include "splice/line_list.h"
#include "splice/list_label.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameInAnyCase(const char* a, std::size_t aSize, const char* b, std::size_t bSize) {
  if (aSize != bSize) return false;
  for (std::size_t i = 0; i < aSize; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The last path component of a name, after its last '/' or '\' (CUE sheets are written on
// every system).
void LastComponent(const char*& text, std::size_t& size) {
  for (std::size_t i = size; i > 0; --i) {
    if (text[i - 1] == '/' || text[i - 1] == '\\') {
      text += i;
      size -= i;
      return;
    }
  }
}

// A line's words: the next one, passing the blanks before it.
struct sWords {
  const char* at;
  const char* end;

  bool Next(const char*& word, std::size_t& size) {
    while (at != end && IsBlank(*at)) ++at;
    word = at;
    while (at != end && !IsBlank(*at)) ++at;
    size = static_cast<std::size_t>(at - word);
    return size > 0;
  }

  // The rest of the line as a quoted text: between the first quote and the last one (CUE has
  // no escapes), or, unquoted, the words as they stand.
  void Quoted(const char*& text, std::size_t& size) {
    while (at != end && IsBlank(*at)) ++at;
    text = at;
    size = static_cast<std::size_t>(end - at);
    if (size > 0 && *text == '"') {
      const char* close = end;
      while (close != text + 1 && close[-1] != '"') --close;
      ++text;
      size = close == text ? static_cast<std::size_t>(end - text)
                           : static_cast<std::size_t>(close - 1 - text);
    }
    TrimSpace(text, size);
  }
};

// Whether the index number is 1 ("01" as sheets write it): the track's start.
bool IsIndexOne(const char* word, std::size_t size) {
  std::size_t i = 0;
  while (i + 1 < size && word[i] == '0') ++i;
  return size - i == 1 && word[i] == '1';
}

bool IsCommand(const char* word, std::size_t size, const char* command) {
  return SameInAnyCase(word, size, command, std::strlen(command));
}

// A track as the sheet describes it, up to the record it gives.
struct sTrack {
  bool open = false;  // a TRACK line began it
  bool audio = false;
  bool used = false;      // in a FILE that this input's tracks come from
  int file = 0;           // which FILE line it starts in
  std::int64_t line = 0;  // its TRACK line, then its INDEX 01 line
  bool started = false;   // its INDEX 01 was read
  sFormTime start;
  unsigned notes = 0;
  bool hasTitle = false;
  std::string title;
};

// Which FILE lines' tracks are used.
enum class eFiles { kUnknown, kNamingInput, kAll, kNone };

class CueSheetRecords : public CutListRecords {
 public:
  CueSheetRecords(ByteSource& source, const std::string& inputName)
      : source_(source), lines_(source), inputName_(inputName) {}

  bool Next(sCutListRecord& record) override {
    sLine line;
    while (given_ == queued_) {
      given_ = queued_ = 0;
      if (!lines_.Next(line)) {
        if (ended_) return false;
        ended_ = true;
        EndTracksOfFile();
        if (current_.open && !current_.started) NoteTrackWithoutIndex();
        // A sheet that could not be read through first is known only now to name no input.
        if (unsureOfFiles_ && !anyFileUsed_)
          SkipRecord(Queued(), firstFileLine_, kFormNoFileForInput);
        continue;
      }
      OnLine(line);
    }
    std::swap(record, queue_[given_++]);
    return true;
  }

  const sCutListEnd& Ending() const override { return lines_.ending(); }

 private:
  void OnLine(const sLine& line);
  void OnFile(sWords& words, std::int64_t line);
  void OnTrack(sWords& words, std::int64_t line);
  void OnIndex(sWords& words, std::int64_t line);
  void EndTracksOfFile();
  void NoteTrackWithoutIndex();
  void Give(sTrack& track, const sFormTime* end);
  bool NamesInput(const char* name, std::size_t size) const;
  void ChooseFiles(bool firstNamesInput, std::int64_t line);
  sCutListRecord& Queued() { return queue_[queued_++]; }

  ByteSource& source_;
  LineList lines_;
  std::string inputName_;
  eFiles files_ = eFiles::kUnknown;
  bool unsureOfFiles_ = false;  // the sheet is a stream, read once: the FILE lines were not counted
  bool anyFileUsed_ = false;
  std::int64_t firstFileLine_ = 0;
  int file_ = 0;
  bool fileUsed_ = true;     // tracks before any FILE line are used
  sTrack current_;           // the track the lines describe
  sTrack previous_;          // a track started before current_, waiting for its end
  sCutListRecord queue_[4];  // what one line gives: at most three records
  int queued_ = 0;
  int given_ = 0;
  bool ended_ = false;
};

void CueSheetRecords::OnLine(const sLine& line) {
  sWords words = {line.text, line.text + line.size};
  const char* command = nullptr;
  std::size_t size = 0;
  if (!words.Next(command, size)) return;
  if (IsCommand(command, size, "TRACK")) {
    OnTrack(words, line.number);
  } else if (IsCommand(command, size, "INDEX")) {
    OnIndex(words, line.number);
  } else if (IsCommand(command, size, "TITLE")) {
    if (!current_.open) return;  // the disc's title
    const char* title = nullptr;
    words.Quoted(title, size);
    current_.title.clear();
    AppendLabelText(current_.title, title, size);
    current_.hasTitle = true;
  } else if (IsCommand(command, size, "FILE")) {
    OnFile(words, line.number);
  }
}

bool CueSheetRecords::NamesInput(const char* name, std::size_t size) const {
  const char* input = inputName_.data();
  std::size_t inputSize = inputName_.size();
  LastComponent(input, inputSize);
  LastComponent(name, size);
  return SameInAnyCase(name, size, input, inputSize);
}

// Decided at the first FILE line: one that names the input settles it; else the sheet is read
// through once more for its FILE lines, as with one FILE line its tracks are used whatever it
// names (a stream, which cannot be read twice, keeps to the FILE lines that name the input).
void CueSheetRecords::ChooseFiles(bool firstNamesInput, std::int64_t line) {
  if (firstNamesInput) {
    files_ = eFiles::kNamingInput;
    return;
  }
  const auto sheet = std::make_unique<LineList>(source_);
  sLine each;
  int count = 0;
  bool anyNames = false;
  while (sheet->Next(each)) {
    sWords words = {each.text, each.text + each.size};
    const char* command = nullptr;
    std::size_t size = 0;
    if (!words.Next(command, size) || !IsCommand(command, size, "FILE")) continue;
    ++count;
    const char* name = nullptr;
    words.Quoted(name, size);
    anyNames = anyNames || NamesInput(name, size);
  }
  if (sheet->ending().readFailed) {
    // A stream (standard input, a pipe) goes one way: only the FILE lines that name the input
    // can be known to be its.
    files_ = eFiles::kNamingInput;
    unsureOfFiles_ = true;
    firstFileLine_ = line;
  } else if (count <= 1) {
    files_ = eFiles::kAll;
  } else if (anyNames) {
    files_ = eFiles::kNamingInput;
  } else {
    files_ = eFiles::kNone;
    SkipRecord(Queued(), line, kFormNoFileForInput);
  }
}

void CueSheetRecords::OnFile(sWords& words, std::int64_t line) {
  EndTracksOfFile();
  const char* name = nullptr;
  std::size_t size = 0;
  // "FILE "name" WAVE": the name is quoted where it has blanks; the type is the last word.
  while (words.at != words.end && IsBlank(*words.at)) ++words.at;
  if (words.at != words.end && *words.at == '"') {
    const char* close = static_cast<const char*>(
        std::memchr(words.at + 1, '"', static_cast<std::size_t>(words.end - words.at - 1)));
    name = words.at + 1;
    size = static_cast<std::size_t>((close != nullptr ? close : words.end) - name);
  } else {
    words.Next(name, size);
  }
  const bool names = NamesInput(name, size);
  if (files_ == eFiles::kUnknown) ChooseFiles(names, line);
  ++file_;
  fileUsed_ = files_ == eFiles::kAll || (files_ == eFiles::kNamingInput && names);
  anyFileUsed_ = anyFileUsed_ || fileUsed_;
}

void CueSheetRecords::OnTrack(sWords& words, std::int64_t line) {
  if (current_.open && !current_.started) NoteTrackWithoutIndex();
  if (current_.started) previous_ = std::move(current_);
  current_ = sTrack();
  current_.open = true;
  current_.line = line;
  const char* word = nullptr;
  std::size_t size = 0;
  words.Next(word, size);  // its number
  current_.audio = words.Next(word, size) && IsCommand(word, size, "AUDIO");
  current_.used = fileUsed_;
  current_.file = file_;
}

void CueSheetRecords::OnIndex(sWords& words, std::int64_t line) {
  const char* word = nullptr;
  std::size_t size = 0;
  if (!current_.open || current_.started || !words.Next(word, size) || !IsIndexOne(word, size))
    return;
  words.Next(word, size);
  sFormTime start;
  const char* at = word;
  if (!ReadCueTime(at, word + size, start) || at != word + size) {
    // The track is noted here; the one before it runs on to the next start that can be read.
    if (current_.audio && fileUsed_) SkipRecord(Queued(), line, kFormStartUnreadable);
    current_.open = false;
    return;
  }
  current_.started = true;
  current_.start = start;
  current_.line = line;
  current_.file = file_;
  current_.used = fileUsed_;
  if (start.partOver) current_.notes |= kFormCueTimeOver;
  if (previous_.started) {
    if (previous_.file == current_.file) {
      Give(previous_, &start);
    } else {
      Give(previous_, nullptr);
    }
  }
}

// Every track started in the FILE that ends here runs to the end of the audio.
void CueSheetRecords::EndTracksOfFile() {
  if (previous_.started) Give(previous_, nullptr);
  if (current_.started) {
    Give(current_, nullptr);
    current_.open = false;
  }
}

void CueSheetRecords::NoteTrackWithoutIndex() {
  if (current_.audio && current_.used) SkipRecord(Queued(), current_.line, kFormNoIndex);
  current_.open = false;
}

// Queues the track's record, ending at end or, for none, at the end of the audio, if it is an
// audio track of a used FILE; the track is then done.
void CueSheetRecords::Give(sTrack& track, const sFormTime* end) {
  track.started = false;
  if (!track.audio || !track.used) return;
  sCutListRecord& record = Queued();
  StartRecord(record, track.line);
  SetStart(record, track.start);
  record.notes = track.notes;
  if (end != nullptr) {
    SetEnd(record, *end);
  } else {
    record.toAudioEnd = true;
  }
  record.hasLabel = track.hasTitle;
  std::swap(record.label, track.title);
  EndRecord(record);
}

}  // namespace

std::unique_ptr<CutListRecords> ReadCueSheetRecords(ByteSource& source,
                                                    const std::string& inputName) {
  return std::make_unique<CueSheetRecords>(source, inputName);
}
