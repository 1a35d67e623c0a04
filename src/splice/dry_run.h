// The dry run's look at a cut list: what a run would make of each span, printed, nothing written.
#pragma once

#include <string>

#include "splice/job_state.h"
#include "splice/list_record.h"
#include "splice/record_store.h"
#include "splice/report.h"

// Seconds as the dry run shows them: up to six decimals, trailing zeros and point dropped.
std::string FormatCutSeconds(double seconds);

// With the job's header and cut list read as a run reads them (spans, dataBytes), the notes of
// the list's form, what the read kept of each record (plan: its line, notes and label) and how
// the list ended, and the echo printed: prints for each span a line with its line in the cut
// list and its start and length in frames (or blocks) and seconds as cut, a label line's label,
// followed by a line for each note; for an entry that gives no span its line and its notes; a
// line for text at the end that is no record; the output's length in seconds and bytes, and
// under it the note a run makes on an output with no span or no audio. Sets noted when it
// printed a note.
void ReportCutList(const sSpliceJob& job, const sFormNotes& form, const RecordStore& plan,
                   const sCutListEnd& ending, Report& report, bool& noted);
