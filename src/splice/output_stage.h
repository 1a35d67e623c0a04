// The output stage: writes the job's output file from its header and spans.
#pragma once

#include "splice/job_state.h"
#include "splice/report.h"
#include "splice/wave_header.h"

// Size of the buffer the output body is gathered in: the most audio held in memory at once,
// and the largest single write; longer spans are copied in pieces of at most this, and nearby
// small spans share reads of up to 256 KiB into a window of their own.
constexpr std::int64_t kMaxCopyPieceBytes = 1 << 20;

// The checks made before anything is written, by the run and the dry run alike: the output
// must fit the header's size fields and its name must be one a file can have. Returns the
// message that refuses it, else none.
StageResult CheckOutputCanBeWritten(const sSpliceJob& job);

// The same checks for the header the output is to start with, built once for the run.
StageResult CheckOutputCanBeWritten(const sSpliceJob& job, const sOutputHeader& header);

// Writes job.outputName: the header and every span in list order, then closes the input and
// moves the output into place. Tells report how far the copy has come; prints nothing itself.
// Returns none once the whole output stands under its name on the disk, else what stopped it:
// the checks above, the output cannot be created or written whole, or the input cannot be read.
// An incomplete output file is removed.
StageResult WriteSplicedWave(sSpliceJob& job, Report& report);
