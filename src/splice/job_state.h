// What one splice run holds from stage to stage. It sits below the job and its stages, so each
// stage can take the run's state without knowing the job.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "splice/span.h"
#include "splice/wave_format.h"

// What one run owns; anything still held is released when the job goes away, on every path.
struct sSpliceJob {
  std::string inputName;
  std::string cutListName;
  std::string outputName;
  FileStream input;
  sWaveFormat format;
  SpanList spans;
  std::int64_t dataBytes = 0;
};
