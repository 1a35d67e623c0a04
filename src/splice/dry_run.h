// The dry run's look at a cut list: what a run would make of each span, printed, nothing written.
#pragma once

#include <cstdint>
#include <string>

#include "splice/cut_list.h"
#include "splice/job_state.h"
#include "splice/report.h"

// Seconds as the dry run shows them: up to six decimals, trailing zeros and point dropped.
std::string FormatCutSeconds(double seconds);

// With the job's header and cut list read as a run reads them (spans, dataBytes, how the list
// ended), and the echo printed: reads the cut list once more and prints for each span a line
// with its line in the cut list and its start and length in frames (or blocks) and seconds as
// cut, followed by a line for each note (a slip in its text, empty, partly or wholly outside
// the audio); a line for text at the end that no comma follows; and the output's length in
// seconds and bytes. Sets noted when it printed a note. Returns the cut-list message when the
// list cannot be read again, else none.
StageResult ReportCutList(const sSpliceJob& job, const sCutListEnd& ending, Report& report,
                          bool& noted);
