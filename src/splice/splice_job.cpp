#include "splice/splice_job.h"

#include <cstdio>

#include "splice/cut_list.h"
#include "splice/dry_run.h"
#include "splice/job_state.h"
#include "splice/messages.h"
#include "splice/output_stage.h"
#include "splice/wave_header.h"

namespace {

// Field recorders and cameras write ZOOM0001.WAV: where no file has the lower-case name, the
// upper-case extension is used, as a case-insensitive file system would find it.
std::string InputName(const std::string& baseName, const char* lowerExtension,
                      const char* upperExtension) {
  const std::string lower = baseName + lowerExtension;
  const std::string upper = baseName + upperExtension;
  return !NameExists(lower) && NameExists(upper) ? upper : lower;
}

// Every name a run uses comes from the base name, here and nowhere else.
void NameFiles(const std::string& baseName, sSpliceJob& job) {
  job.inputName = InputName(baseName, ".wav", ".WAV");
  job.cutListName = InputName(baseName, ".ktl", ".KTL");
  job.outputName = baseName + "_kt.wav";
}

StageResult ReadInputHeader(sSpliceJob& job) {
  job.input = OpenRegularFileForReading(job.inputName);
  if (!job.input) return kMsgWavOpenFailed;
  // Every span is read at its own offset, so read-ahead would only be thrown away.
  std::setvbuf(job.input.get(), nullptr, _IONBF, 0);
  FileBytes bytes(job.input.get());
  return ReadWaveHeader(bytes, job.headerOptions, job.format, job.layout);
}

// Runs the stages in order and stops at the first that fails; the span echo comes between the
// cut list and the output, as soon as the list is whole.
StageResult RunStages(sSpliceJob& job) {
  if (const StageResult failed = ReadInputHeader(job)) return failed;
  if (const StageResult failed =
          RunCutListStage(job.cutListName, job.format, job.spans, job.dataBytes)) {
    return failed;
  }
  EchoCutList(job.spans);
  // The echo is all out before the copy, which may take long or end the run by a signal.
  FlushConsoleOutput();
  return WriteSplicedWave(job);
}

}  // namespace

int RunSpliceJob(std::string baseName) {
  sSpliceJob job;
  NameFiles(baseName, job);
  const eMessage ending = RunStages(job).value_or(kMsgSpliceFinished);
  PrintMessageLine(ending);
  return ExitCodeFor(ending);
}

int DryRunSpliceJob(std::string baseName) {
  sSpliceJob job;
  NameFiles(baseName, job);
  StageResult ending = ReadInputHeader(job);
  bool noted = false;
  if (!ending) ending = ReportCutList(job, noted);
  if (ending) {
    PrintMessageLine(*ending);
    return ExitCodeFor(*ending);
  }
  return noted ? kResultNoted : kResultWritten;
}
