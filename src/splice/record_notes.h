// What a run and a dry run note on the records of a cut list: each record's notes, worked out
// once as it is read, and the run's list of them for standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "splice/list_record.h"
#include "splice/messages.h"
#include "splice/report.h"
#include "splice/span.h"

// Where a span lies in the audio, as far as a note on it goes.
enum class ePlace : unsigned char {
  kInAudio,         // wholly in it: nothing to note
  kEmpty,           // no length
  kPartlyOutside,   // that part is silence
  kWhollyOutside,   // all of it is silence
};

// A record's notes: its form's note bits for slips in its text, and where its span lies.
struct sRecordNotes {
  unsigned textNotes = 0;
  ePlace place = ePlace::kInAudio;
};

// Whether the record has anything to note.
inline bool HasNotes(const sRecordNotes& notes) {
  return notes.textNotes != 0 || notes.place != ePlace::kInAudio;
}

// Where a span of start and length bytes that does not lie wholly in audio of audioBytes lies.
ePlace PlaceOutsideAudio(std::int64_t start, std::int64_t length, std::int64_t audioBytes);

// The notes on a record with the form's note bits textNotes whose span, start and length bytes
// as the span rule cuts it, lies in audio of audioBytes.
inline sRecordNotes NotesOnRecord(unsigned textNotes, std::int64_t start, std::int64_t length,
                                  std::int64_t audioBytes) {
  sRecordNotes notes;
  notes.textNotes = textNotes;
  if (!LiesWhollyInAudio(start, length, audioBytes))
    notes.place = PlaceOutsideAudio(start, length, audioBytes);
  return notes;
}

// The text of the note on a span's place, other than kInAudio, for a record of the form.
eDryRunText PlaceNoteText(const sRecordNotes& notes, const sFormNotes& form);

// Hands onText the text of each of the notes, in the order the form shows them.
template <typename OnText>
void ForEachNoteText(const sRecordNotes& notes, const sFormNotes& form, OnText&& onText) {
  for (std::size_t i = 0; i < form.count; ++i) {
    if (i == form.placeAt && notes.place != ePlace::kInAudio) onText(PlaceNoteText(notes, form));
    if ((notes.textNotes & form.texts[i].bit) != 0) onText(form.texts[i].text);
  }
  if (form.placeAt >= form.count && notes.place != ePlace::kInAudio)
    onText(PlaceNoteText(notes, form));
}

// What a run notes on the whole output: no span at all, or spans that give no audio. The dry
// run notes the same under its output line.
std::optional<eDryRunText> NoteOnOutput(std::size_t spanCount, std::int64_t dataBytes);

// A run's notes for standard error: the first kShownNotes kept, the rest counted, so that a
// list of a million slips costs no memory and no screenful.
class RunNotes {
 public:
  static constexpr std::size_t kShownNotes = 20;

  // A note on the given line of the cut list; line 0 for one on the whole list.
  void Add(std::int64_t line, eDryRunText text);

  bool Empty() const { return shown_.empty(); }

  // Prints each kept note as a diagnostic "name:line: note" ("name: note" for the whole list),
  // the note without its leading spaces, then a line with the count of the rest, if any.
  void Print(const std::string& cutListName, Report& report) const;

 private:
  std::vector<std::pair<std::int64_t, eDryRunText>> shown_;
  std::int64_t more_ = 0;
};
