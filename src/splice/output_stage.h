// The output stage: writes the job's output file from its header and spans.
#pragma once

#include "splice/job_state.h"
#include "splice/messages.h"

// Size of the buffer the output body is gathered in: the most audio held in memory at once,
// and the largest single read and write; longer spans are copied in pieces of at most this.
constexpr std::int64_t kMaxCopyPieceBytes = 1 << 20;

// Writes job.outputName: the header and every span in list order, then closes the input and
// moves the output into place. Prints nothing; returns none once the whole output stands under
// its name on the disk, else the message of what stopped it: the output would be too large for
// RIFF, its name is too long for its folder, it cannot be created or written whole, or the
// input cannot be read. An incomplete output file is removed.
StageResult WriteSplicedWave(sSpliceJob& job);
