// What the line-based cut-list forms other than .ktl share: the list's text read a line at a
// time (UTF-16 read as UTF-8, so that labels keep their characters), the line numbers, how the
// list ended, and the small text tests their grammars are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "splice/byte_source.h"
#include "splice/form_notes.h"
#include "splice/form_times.h"
#include "splice/list_record.h"
#include "splice/list_text.h"

// One line of the list: its text without the line feed and a carriage return before it (valid
// until the next line is read), and its number from 1.
struct sLine {
  const char* text = "";
  std::size_t size = 0;
  std::int64_t number = 0;
  bool cut = false;  // the line is longer than a field keeps: its text is the first part of it
};

class LineList {
 public:
  explicit LineList(ByteSource& source) : text_(source, eWideText::kUtf8) {}

  // The next line; false at the end of the text, or on a read error, which ending() then tells.
  bool Next(sLine& line) {
    // Almost every line lies wholly in the read block: it is taken from there at once.
    const char* const begin = text_.UnreadBegin();
    const void* feed =
        std::memchr(begin, '\n', static_cast<std::size_t>(text_.UnreadEnd() - begin));
    if (feed != nullptr) {
      const char* const end = static_cast<const char*>(feed);
      line.text = begin;
      line.size = static_cast<std::size_t>(end - begin);
      if (line.size > 0 && end[-1] == '\r') --line.size;
      line.cut = false;
      line.number = text_.PassLine(end + 1);
      return true;
    }
    return NextAcrossBlocks(line);
  }

  // How the list ended, once Next has returned false.
  const sCutListEnd& ending() const { return ending_; }

 private:
  // A line that runs past the read block, or the last one, through the field reader.
  bool NextAcrossBlocks(sLine& line) {
    if (ended_) return false;
    sFieldText field;
    const eFieldEnd end = text_.ReadLine(field);
    if (end == eFieldEnd::kReadError) {
      ending_.readFailed = true;
      ended_ = true;
      return false;
    }
    if (end == eFieldEnd::kEndOfFile) {
      ended_ = true;
      if (field.size == 0) return false;
    }
    line.text = field.text;
    line.size = field.size;
    line.cut = field.size >= kMaxFieldBytes;
    if (line.size > 0 && line.text[line.size - 1] == '\r') --line.size;
    line.number = field.firstLine;
    return true;
  }

  ListText text_;
  sCutListEnd ending_;
  bool ended_ = false;
};

// A blank or a tab, the white space inside a line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks (and carriage returns, form feeds and vertical tabs) around it.
inline void TrimSpace(const char*& text, std::size_t& size) {
  auto space = [](char c) { return IsBlank(c) || c == '\r' || c == '\f' || c == '\v'; };
  while (size > 0 && space(text[0])) {
    ++text;
    --size;
  }
  while (size > 0 && space(text[size - 1])) --size;
}

// Whether the line holds nothing but white space.
inline bool IsBlankLine(const sLine& line) {
  for (std::size_t i = 0; i < line.size; ++i) {
    const char c = line.text[i];
    if (!IsBlank(c) && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Where "-->" stands in the text, or null: the subtitle forms' mark of a time line.
inline const char* FindArrow(const char* text, std::size_t size) {
  const char* end = text + size;
  for (const char* at = text; end - at >= 3;) {
    const char* dash =
        static_cast<const char*>(std::memchr(at, '-', static_cast<std::size_t>(end - at - 2)));
    if (dash == nullptr) return nullptr;
    if (dash[1] == '-' && dash[2] == '>') return dash;
    at = dash + 1;
  }
  return nullptr;
}

// Where the arrow of a subtitle's time line stands in the line, or null: a time line opens with
// its start time, after blanks at most, so a line that opens with anything but a digit is text
// (or an identifier) and is not searched.
inline const char* FindTimeLineArrow(const sLine& line) {
  std::size_t at = 0;
  while (at < line.size && IsBlank(line.text[at])) ++at;
  if (at == line.size || line.text[at] < '0' || line.text[at] > '9') return nullptr;
  return FindArrow(line.text + at, line.size - at);
}

// Whether the text is one or more digits and nothing else but white space around them.
inline bool IsNumberLine(const char* text, std::size_t size) {
  TrimSpace(text, size);
  if (size == 0) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Whether the text opens with the word (in that case) followed by white space or its end.
inline bool StartsWithWord(const char* text, std::size_t size, const char* word) {
  const std::size_t length = std::strlen(word);
  if (size < length || std::memcmp(text, word, length) != 0) return false;
  return size == length || IsBlank(text[length]);
}

// Makes the record a fresh one on the line, with nothing read into it yet; the label keeps its
// room, so that a long list allocates once.
inline void StartRecord(sCutListRecord& record, std::int64_t line) {
  record.span = sCRange();
  record.exactFrom = sExactTime();
  record.exactTo = sExactTime();
  record.line = line;
  record.notes = 0;
  record.hasLabel = false;
  record.skipped = false;
  record.toAudioEnd = false;
  record.label.clear();
}

// Makes the record an entry on the line that gives no span, for the notes given.
inline void SkipRecord(sCutListRecord& record, std::int64_t line, unsigned notes) {
  StartRecord(record, line);
  record.notes = notes;
  record.skipped = true;
}

// The record's start or end as the time gives it.
inline void SetStart(sCutListRecord& record, const sFormTime& time) {
  record.span.cFrom = time.seconds;
  record.exactFrom = time.exact;
}

inline void SetEnd(sCutListRecord& record, const sFormTime& time) {
  record.span.cTo = time.seconds;
  record.exactTo = time.exact;
}

// Ends a record whose times are read: one with an end before its start gives no span (an end
// equal to its start is an empty span, noted as such), nor does one with a note that passes it
// over. The end of one that runs to the end of the audio is not known here.
inline void EndRecord(sCutListRecord& record) {
  if ((record.notes & kFormPassOverNotes) == 0 && !record.toAudioEnd &&
      record.span.cTo < record.span.cFrom) {
    record.notes |= kFormEndBeforeStart;
  }
  record.skipped = (record.notes & kFormPassOverNotes) != 0;
}
