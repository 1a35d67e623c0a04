// The dry run's look at a cut list: what a run would make of each span, printed, nothing written.
#pragma once

#include <cstdint>
#include <string>

#include "splice/job_state.h"
#include "splice/messages.h"

// Seconds as the dry run shows them: up to six decimals, trailing zeros and point dropped.
std::string FormatCutSeconds(double seconds);

// With the job's input header read (the input at its first audio byte), reads the job's cut
// list into its spans and dataBytes as the cut-list stage does and prints the span echo; then
// for each span a line with its line in the cut list and its start and length in frames (or
// blocks) and seconds as cut, followed by a line for each note (a slip in its text, empty,
// partly or wholly outside the audio); a line for text at the end that no comma follows; and
// the output's length in seconds and bytes. Sets noted when it printed a note. Returns the
// message a run would end with that can be told without writing: the cut-list message when the
// list cannot be opened or read (nothing printed then), the too-large message; else none.
StageResult ReportCutList(sSpliceJob& job, bool& noted);
