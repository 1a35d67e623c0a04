// What one splice run holds from stage to stage. It sits below the job and its stages, so each
// stage can take the run's state without knowing the job.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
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

// Where the input's audio lies: the input's bytes from dataStart for audioBytes.
struct sAudioSource {
  std::FILE* input;
  std::int64_t dataStart;
  std::int64_t audioBytes;
};

// The input's audio once its header has been read: from the read position, for the data
// chunk's declared size or to the end of the file (see AudioByteCount).
inline sAudioSource LocateAudio(const sSpliceJob& job) {
  const std::int64_t dataStart = StreamPosition(job.input.get());
  return {job.input.get(), dataStart,
          AudioByteCount(job.format.declaredDataSize, FileByteSize(job.input.get()) - dataStart)};
}
