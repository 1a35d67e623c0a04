// One splice run for a base name: header stage, cut-list stage, output stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "splice/platform.h"
#include "splice/span.h"
#include "splice/wave_header.h"

// Result codes of a run, which become the exit status: 1 covers every file that cannot be
// opened, created, read or written, and an output too large to be written at all.
enum eResultCode { kResultWritten = 0, kResultFileFailure = 1, kResultBadHeader = 2 };

// What one run owns; anything still held is released when the job goes away, on every path.
struct sSpliceJob {
  std::string baseName;
  FileStream input;
  sWaveFormat format;
  std::vector<sCRange> spans;
  std::int64_t dataBytes = 0;
};

// Splices base name + ".wav" by base name + ".ktl" into base name + "_kt.wav". Prints one
// message per failure (after the span echo, once the cut list was read) and returns the code.
int RunSpliceJob(std::string baseName);
