// What one splice run holds from stage to stage, and the codes a run ends with. It sits below
// the job and its stages, so each stage can take the run's state without knowing the job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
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
