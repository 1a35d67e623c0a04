// The output stage: writes base name + "_kt.wav" from the job's header and spans.
#pragma once

#include "splice/job_state.h"

// Size of the buffer the output body is gathered in: the most audio held in memory at once,
// and the largest single read and write; longer spans are copied in pieces of at most this.
constexpr std::int64_t kMaxCopyPieceBytes = 1 << 20;

// Creates the output, writes the header and every span in list order, closes the output and
// then the input, and prints the completion message: 0. Prints one failure message and returns
// 1 when the output would be too large for RIFF, cannot be created, or cannot be written
// whole, or when the input cannot be read; an incomplete output file is removed.
int WriteSplicedWave(sSpliceJob& job);
