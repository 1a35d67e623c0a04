// A cut list's records as every form's reader gives them, and what a form's note bits say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "splice/exact_time.h"
#include "splice/messages.h"
#include "splice/span.h"

// One record as read: its span, the exact times it spells (for the nearest-frame rule), the line
// it begins on (from 1), the form's note bits for the slips in its text, and its label where the
// form gives it one (the .ktl form's as the file's bytes, every other form's as UTF-8 text).
// A record may also be an entry that gives no span (skipped: its notes say why), or a span that
// runs to the end of the audio, which the reader cannot know and the cut-list stage fills in.
struct sCutListRecord {
  sCRange span;
  sExactTime exactFrom;  // span.cFrom as its text spells it, where it spells an exact value
  sExactTime exactTo;
  std::int64_t line = 0;
  unsigned notes = 0;
  bool hasLabel = false;
  bool skipped = false;     // a malformed entry: no span, only its notes (at least one)
  bool toAudioEnd = false;  // span.cTo and exactTo are the audio's end, once the stage sets them
  std::string label;
};

// How a read of the whole list ended.
struct sCutListEnd {
  bool readFailed = false;           // a read error, which is not the end of the list
  std::int64_t droppedTextLine = 0;  // where text at the end that is no record begins; 0 if none
  std::optional<eMessage> refusal;   // the source is not what the form reads (no cue chunk)
};

// What a reader may need to know of the run beyond the list's bytes: the names and numbers some
// forms match or count against.
struct sListContext {
  std::string inputName;          // the input as the run opens it: a CUE sheet's FILE lines and
                                  // a Kaldi list's recording-ids name it
  std::int32_t sampleRate = 0;    // the input's frames a second, which its own markers count in
  std::int64_t audioSamples = 0;  // the samples its audio holds (SampleCount); 0 where unknown
};

// A form's reader: the records of one list, in file order.
class CutListRecords {
 public:
  virtual ~CutListRecords() = default;

  // The next record; false at the end of the list or on a read error (see Ending).
  virtual bool Next(sCutListRecord& record) = 0;

  // How the list ended, once Next has returned false.
  virtual const sCutListEnd& Ending() const = 0;
};

// Hands every record the reader gives to onRecord, in file order, and says how the list ended.
template <typename OnRecord>
sCutListEnd ReadEveryRecord(CutListRecords& records, OnRecord&& onRecord) {
  sCutListRecord record;
  while (records.Next(record)) onRecord(record);
  return records.Ending();
}

// The text that shows one note bit of a form.
struct sNoteText {
  unsigned bit;
  eDryRunText text;
};

// A form's note texts: those of its note bits in the order they are shown, the first placeAt
// of them before the note on where the span lies in the audio (empty, partly or wholly outside)
// and the rest after it; and the text shown in place of the empty-span note for a record with
// the bit of emptyAs (none where that bit is 0).
struct sFormNotes {
  const sNoteText* texts;
  std::size_t count;
  std::size_t placeAt;
  sNoteText emptyAs;
};
