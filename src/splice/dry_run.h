// The dry run's look at a cut list: what a run would make of each span, printed, nothing written.
#pragma once

#include <cstdint>
#include <string>

#include "splice/job_state.h"
#include "splice/list_record.h"
#include "splice/record_store.h"
#include "splice/report.h"

// Seconds as the dry run shows them: up to six decimals, trailing zeros and point dropped.
std::string FormatCutSeconds(double seconds);

// The seconds that bytes make at bytesPerSecond (0 where that is not positive), their double
// quotient as FormatCutSeconds shows it.
std::string FormatSecondsOf(std::int64_t bytes, std::int64_t bytesPerSecond);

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

// ReportCutList without the output's line: each record's span and notes, and the text at the
// end that is no record.
void ReportRecords(const sSpliceJob& job, const sFormNotes& form, const RecordStore& plan,
                   const sCutListEnd& ending, Report& report, bool& noted);

// The output's line: its length in seconds and its size in bytes, for dataBytes of audio under
// a header that carries chunks (-k).
void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes, const sOutputChunks& chunks,
                  Report& report);

// Under the output's line (or a split's files' lines), the note a run makes on an output of
// spanCount spans and dataBytes of audio: no span at all, or no audio; true where there is one.
bool ReportNoteOnOutput(std::size_t spanCount, std::int64_t dataBytes, Report& report);

// The line that opens each input's plan after the echo: the frame rule in use, as the option
// that selects it spells it ("--frames=nearest", "--frames=truncate").
std::string FramesRuleLine(eFramesRule rule);

// With the list inverted (job.inverted): a line for each piece it keeps, numbered from 1, its
// start and length in frames (or blocks) and seconds and its bytes.
void ReportKeptPieces(const sSpliceJob& job, Report& report);

// A line for each file a split would write, in order: its name and its size in bytes.
void ReportSplitFile(const std::string& name, std::int64_t fileBytes, Report& report);

// The line that names the manifest a run would write.
void ReportManifest(const std::string& name, Report& report);
