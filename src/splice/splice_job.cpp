#include "splice/splice_job.h"

#include <cstdio>
#include <utility>

#include "platform/terminal.h"
#include "platform/files.h"
#include "platform/process.h"
#include "splice/cut_list.h"
#include "splice/dry_run.h"
#include "splice/file_names.h"
#include "splice/header_notes.h"
#include "splice/job_state.h"
#include "splice/metadata.h"
#include "splice/output_stage.h"
#include "splice/span_rule.h"
#include "splice/wave_header.h"

namespace {

// Every name a run uses comes from the base name or the options, by the naming rule.
void NameFiles(const std::string& baseName, const std::string& argument,
               const sRunOptions& options, sSpliceJob& job) {
  sRunNames names = NamesOfRun(baseName, argument, options.cutListName, options.outputName,
                               options.listForm);
  job.inputName = std::move(names.inputName);
  job.cutListName = std::move(names.cutListName);
  job.listForm = options.listForm != nullptr ? options.listForm : &ListFormOfName(job.cutListName);
  job.outputName = std::move(names.outputName);
  job.cutListNamed = !options.cutListName.empty();
  // Carrying the other chunks means finding them: -k reads the header as -s does.
  job.headerOptions.skipChunks = options.skipChunks || options.keepMetadata;
}

// What the detail line says after the file's name: the tool's own words where it has them,
// else the system's reason; empty where there is nothing to add to the message.
std::string ReasonText(const sFailure& failure) {
  if (!failure.detail.empty()) return failure.detail;
  if (failure.reason.code != 0) return SystemReasonText(failure.reason);
  return "";
}

// Explorer hides known extensions, so a cut list saved by Notepad as song.ktl.txt looks like
// song.ktl there: when the list is missing and that name exists, the detail says so.
void ExplainMissingCutList(const sSpliceJob& job, sFailure& failure) {
  const std::string hidden = HiddenTextName(job.cutListName);
  if (failure.message != kMsgKtlOpenFailed || NameExists(job.cutListName) || !NameExists(hidden))
    return;
  failure.detail = SystemReasonText(failure.reason) + UiText(kUiHiddenTxtOpen) +
                   TextFromFileName(hidden) + UiText(kUiHiddenTxtClose);
}

// A file the plain header rule refuses but a walk of its chunks reads: the detail says what
// stands in the way and that -s reads past it.
void ExplainRefusedHeader(const sSpliceJob& job, sFailure& failure) {
  if (!failure.detail.empty() || job.headerOptions.skipChunks) return;
  failure.detail = RefusalHintText(job.layout);
}

// One line on standard error after a failure's message: the file and why, as warn(3) words it.
void PrintDetail(const sFailure& failure, Report& report) {
  const std::string reason = ReasonText(failure);
  if (failure.fileName.empty() || reason.empty()) return;
  report.Diagnostic("kutsel: " + TextFromFileName(failure.fileName) + ": " + reason);
}

// Reads the header and, with -k (metadata not null), judges the input's other chunks.
StageResult ReadInputHeader(sSpliceJob& job, sInputMetadata* metadata) {
  sSystemError error;
  job.input = OpenRegularFileForReading(job.inputName, error);
  if (!job.input) return sFailure(kMsgWavOpenFailed, job.inputName, error);
  if (!IdentityOfOpenFile(job.input.get(), job.inputIdentity, error)) {
    return sFailure(kMsgWavReadFailed, job.inputName, error);
  }
  // Every span is read at its own offset, so read-ahead would only be thrown away.
  std::setvbuf(job.input.get(), nullptr, _IONBF, 0);
  FileBytes file(job.input.get());
  // A walk of many small chunks reads their headers a block at a time.
  BlockBytes bytes(file);
  StageResult failed = ReadWaveHeader(bytes, job.headerOptions, job.format, job.layout);
  if (!failed && metadata != nullptr) {
    failed = ReadInputMetadata(bytes, job.format, job.layout, *metadata);
  }
  if (failed && failed->fileName.empty()) failed->fileName = job.inputName;
  return failed;
}

// With -k, what the output carries of the input's chunks once its spans are known; the header
// is built with them.
std::shared_ptr<const sOutputMetadata> CarryMetadata(const sInputMetadata& metadata,
                                                     sSpliceJob& job) {
  const SpanUnits units(job.spans, job.exactUnits, job.rule);
  auto kept = std::make_shared<const sOutputMetadata>(
      RewriteForSpans(metadata, job.format, units, 0, units.size(), job.dataBytes,
                      ToolInCodingHistory()));
  job.outputChunks = OutputChunksOf(kept);
  return kept;
}

// Runs the stages in order and stops at the first that fails; the span echo comes between the
// cut list and the output, as soon as the list is whole, and a run's notes follow it on
// standard error. A dry run, and a strict run with notes, write nothing and set noted when
// there is a note.
StageResult RunStages(sSpliceJob& job, const sRunOptions& options, Report& report, bool& noted) {
  sInputMetadata metadata;
  if (StageResult failed = ReadInputHeader(job, options.keepMetadata ? &metadata : nullptr)) {
    return failed;
  }
  // The span rule is worked out once, from the header, for every step that turns a span into
  // units or bytes.
  const eFramesRule frames = options.frames ? *options.frames : ListFormOfJob(job).framesRule;
  job.rule = SpanRuleOf(job.format, job.layout.audioBytes, frames);
  // A dry run's plan lines are made from what the one read of the list kept; a run keeps none.
  sCutListRead list;
  RecordStore plan;
  if (StageResult failed = ReadCutList(job, list, options.dryRun ? &plan : nullptr)) return failed;
  if (!options.quiet) report.Echo(job.spans);
  const std::shared_ptr<const sOutputMetadata> kept =
      options.keepMetadata ? CarryMetadata(metadata, job) : nullptr;
  if (options.dryRun) {
    // -k lists every chunk and what becomes of it; where -s walked past chunks the plain rule
    // refuses, the dry run lists what it passed over.
    if (kept) {
      for (const std::string& line :
           KeptMetadataLines(metadata, *kept, job.layout, job.format, job.dataBytes)) {
        report.Line(line);
      }
    } else if (job.layout.walked) {
      for (const std::string& line : HeaderListingLines(job.layout)) report.Line(line);
    }
    ReportCutList(job, *list.form->notes, plan, list.ending, report, noted);
    return CheckOutputCanBeWritten(job);
  }
  list.notes.Print(job.cutListName, report);
  if (options.strict && !list.notes.Empty()) {
    // As a dry run: a failure the write would certainly meet still wins over the notes.
    if (StageResult failed = CheckOutputCanBeWritten(job)) return failed;
    report.Diagnostic(TextFromFileName(job.outputName) + ": " + UiText(kUiStrictNothingWritten));
    noted = true;
    return std::nullopt;
  }
  // The echo is all out before the copy, which may take long or end the run by a signal.
  report.Flush();
  return WriteSplicedWave(job, report);
}

}  // namespace

int RunSpliceJob(const std::string& baseName, const sRunOptions& options, Report& report,
                 const std::string& argument) {
  sSpliceJob job;
  NameFiles(baseName, argument, options, job);
  bool noted = false;
  StageResult failed = RunStages(job, options, report, noted);
  // A dry run, and a strict run that found something to note, end without the message.
  if (!failed && (options.dryRun || noted)) return noted ? kResultNoted : kResultWritten;
  if (!failed) {
    PrintMessage(report, kMsgSpliceFinished);
  } else {
    ExplainMissingCutList(job, *failed);
    ExplainRefusedHeader(job, *failed);
    PrintMessage(report, failed->message);
    PrintDetail(*failed, report);
  }
  // Once the output stood under its name the run was done: a signal held since the rename ends
  // the process only now that the run's message is out.
  report.Flush();
  LeavePointOfNoReturn();
  return ExitCodeFor(failed ? failed->message : kMsgSpliceFinished);
}
