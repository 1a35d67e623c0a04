#include "splice/splice_job.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "splice/cut_list.h"
#include "splice/dry_run.h"
#include "splice/job_state.h"
#include "splice/output_stage.h"
#include "splice/saturating.h"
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

// Every name a run uses comes from the base name, here and nowhere else, but a cut list named
// by the options, which every file given is cut by.
void NameFiles(const std::string& baseName, const sRunOptions& options, sSpliceJob& job) {
  job.inputName = InputName(baseName, ".wav", ".WAV");
  job.cutListName =
      !options.cutListName.empty() ? options.cutListName : InputName(baseName, ".ktl", ".KTL");
  job.outputName = baseName + "_kt.wav";
}

StageResult ReadInputHeader(sSpliceJob& job) {
  sSystemError error;
  job.input = OpenRegularFileForReading(job.inputName, error);
  if (!job.input) return sFailure(kMsgWavOpenFailed, job.inputName, error);
  // Every span is read at its own offset, so read-ahead would only be thrown away.
  std::setvbuf(job.input.get(), nullptr, _IONBF, 0);
  StageResult failed = ReadWaveHeader(job.input.get(), FileByteSize(job.input.get()), job.format);
  if (failed && failed->fileName.empty()) failed->fileName = job.inputName;
  return failed;
}

// The cut-list stage as the run and the dry run share it: every record's span is kept and its
// length added to dataBytes, and its notes are kept for the run; nothing else of a record is.
StageResult ReadSpans(sSpliceJob& job, sCutListEnd& ending, RunNotes& notes) {
  const std::int64_t audioBytes = LocateAudio(job).audioBytes;
  StageResult failed = RunCutListStage(
      job.cutListName,
      [&](const sCutListRecord& record) {
        job.spans.push_back(record.span);
        const std::int64_t length = SpanLengthBytes(record.span, job.format);
        job.dataBytes = SaturatingAdd(job.dataBytes, length);
        const sRecordNotes recordNotes =
            NotesOnSpan(record, SpanStartBytes(record.span, job.format), length, audioBytes);
        for (std::size_t i = 0; i < recordNotes.count; ++i) {
          notes.Add(record.line, recordNotes.texts[i]);
        }
      },
      ending);
  if (failed) return failed;
  if (ending.droppedTextLine > 0) notes.Add(ending.droppedTextLine, kDryNoteTailDropped);
  if (const std::optional<eDryRunText> note = NoteOnOutput(job.spans.size(), job.dataBytes)) {
    notes.Add(0, *note);
  }
  return std::nullopt;
}

// Runs the stages in order and stops at the first that fails; the span echo comes between the
// cut list and the output, as soon as the list is whole, and a run's notes follow it on
// standard error. A dry run, and a strict run with notes, write nothing and set noted when
// there is a note.
StageResult RunStages(sSpliceJob& job, const sRunOptions& options, Report& report, bool& noted) {
  if (StageResult failed = ReadInputHeader(job)) return failed;
  sCutListEnd ending;
  RunNotes notes;
  if (StageResult failed = ReadSpans(job, ending, notes)) return failed;
  EchoCutList(job.spans, report);
  if (options.dryRun) {
    if (StageResult failed = ReportCutList(job, ending, report, noted)) return failed;
    return CheckOutputCanBeWritten(job);
  }
  notes.Print(job.cutListName, report);
  if (options.strict && !notes.Empty()) {
    // As a dry run: a failure the write would certainly meet still wins over the notes.
    if (StageResult failed = CheckOutputCanBeWritten(job)) return failed;
    report.Diagnostic(TextFromFileName(job.outputName) + ": " + kStrictNothingWritten);
    noted = true;
    return std::nullopt;
  }
  // The echo is all out before the copy, which may take long or end the run by a signal.
  report.Flush();
  return WriteSplicedWave(job, report);
}

}  // namespace

int RunSpliceJob(const std::string& baseName, const sRunOptions& options, Report& report) {
  sSpliceJob job;
  NameFiles(baseName, options, job);
  bool noted = false;
  const StageResult failed = RunStages(job, options, report, noted);
  if (!failed && (options.dryRun || noted)) return noted ? kResultNoted : kResultWritten;
  const eMessage ending = failed ? failed->message : kMsgSpliceFinished;
  PrintMessage(report, ending);
  return ExitCodeFor(ending);
}
