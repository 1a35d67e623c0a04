#include "splice/splice_job.h"

#include <cstdio>
#include <utility>

#include "splice/cut_list.h"
#include "splice/job_state.h"
#include "splice/messages.h"
#include "splice/output_stage.h"

int RunSpliceJob(std::string baseName) {
  sSpliceJob job;
  job.baseName = std::move(baseName);

  job.input = OpenRegularFileForReading(job.baseName + ".wav");
  if (!job.input) {
    PrintMessageLine(kMsgWavOpenFailed);
    return kResultFileFailure;
  }
  // Every span is found with a seek of its own, so read-ahead would only be thrown away.
  std::setvbuf(job.input.get(), nullptr, _IONBF, 0);
  switch (ReadWaveHeader(job.input.get(), job.format)) {
    case eHeaderRead::kValid:
      break;
    case eHeaderRead::kBadTag:
      return kResultBadHeader;
    case eHeaderRead::kReadFailed:
      return kResultFileFailure;
  }
  if (!RunCutListStage(job.baseName + ".ktl", job.format, job.spans, job.dataBytes)) {
    return kResultFileFailure;
  }
  return WriteSplicedWave(job);
}
