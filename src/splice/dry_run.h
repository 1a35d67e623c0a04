// The dry run's look at a cut list: what a run would make of each span, printed, nothing written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "splice/cut_list.h"
#include "splice/job_state.h"
#include "splice/report.h"

// Seconds as the dry run shows them: up to six decimals, trailing zeros and point dropped.
std::string FormatCutSeconds(double seconds);

// The notes on one record, in the order they are shown.
struct sRecordNotes {
  eDryRunText texts[9];
  std::size_t count = 0;
};

// Whether a record has anything to note: a slip in its text, or a span not wholly in the audio.
inline bool HasNotes(const sCutListRecord& record, std::int64_t start, std::int64_t length,
                     std::int64_t audioBytes) {
  return record.notes != 0 || !LiesWhollyInAudio(start, length, audioBytes);
}

// What to look at in a record: the slips in its text, and where its span, start and length
// bytes as the span rule cuts it, lies in audio of audioBytes (empty, a point label, partly or
// wholly outside, where it is silence).
sRecordNotes NotesOnRecord(const sCutListRecord& record, std::int64_t start, std::int64_t length,
                           std::int64_t audioBytes);

// What a run notes on the whole output: no span at all, or spans that give no audio. The dry
// run's output line shows both as 0 seconds, and notes neither, so that a list it showed
// without a note still does.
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

// With the job's header and cut list read as a run reads them (spans, dataBytes, how the list
// ended), and the echo printed: reads the cut list once more and prints for each span a line
// with its line in the cut list and its start and length in frames (or blocks) and seconds as
// cut, followed by a line for each note (a slip in its text, empty, partly or wholly outside
// the audio); a line for text at the end that no comma follows; and the output's length in
// seconds and bytes. A label line's span line shows its label. Sets noted when it printed a
// note. Returns the cut-list message when the
// list cannot be read again, else none.
StageResult ReportCutList(const sSpliceJob& job, const sCutListEnd& ending, Report& report,
                          bool& noted);
