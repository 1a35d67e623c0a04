#include "splice/splice_job.h"

#include <cstdio>
#include <utility>

#include "splice/cut_list.h"
#include "splice/job_state.h"
#include "splice/messages.h"
#include "splice/output_stage.h"

// Field recorders and cameras write ZOOM0001.WAV: where no file has the lower-case name, the
// upper-case extension is used, as a case-insensitive file system would find it.
static std::string InputName(const std::string& baseName, const char* lowerExtension,
                             const char* upperExtension) {
  const std::string lower = baseName + lowerExtension;
  const std::string upper = baseName + upperExtension;
  return !NameExists(lower) && NameExists(upper) ? upper : lower;
}

int RunSpliceJob(std::string baseName) {
  sSpliceJob job;
  job.baseName = std::move(baseName);

  job.input = OpenRegularFileForReading(InputName(job.baseName, ".wav", ".WAV"));
  if (!job.input) {
    PrintMessageLine(kMsgWavOpenFailed);
    return kResultFileFailure;
  }
  // Every span is read at its own offset, so read-ahead would only be thrown away.
  std::setvbuf(job.input.get(), nullptr, _IONBF, 0);
  switch (ReadWaveHeader(job.input.get(), job.format)) {
    case eHeaderRead::kValid:
      break;
    case eHeaderRead::kBadTag:
      return kResultBadHeader;
    case eHeaderRead::kReadFailed:
      return kResultFileFailure;
  }
  if (!RunCutListStage(InputName(job.baseName, ".ktl", ".KTL"), job.format, job.spans,
                       job.dataBytes)) {
    return kResultFileFailure;
  }
  return WriteSplicedWave(job);
}
