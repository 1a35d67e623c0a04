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
#include "splice/invert.h"
#include "splice/job_state.h"
#include "splice/metadata.h"
#include "splice/output_stage.h"
#include "splice/saturating.h"
#include "splice/span_rule.h"
#include "splice/split_output.h"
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

// Takes the spans out of the audio: from here on the job's output is the pieces the list keeps.
void Invert(sSpliceJob& job) {
  job.keptPieces = KeptPieces(job.spans, job.exactUnits, job.rule);
  job.inverted = true;
  job.exactUnits = UnitCorrections();
  job.dataBytes = 0;
  for (std::size_t i = 0; i < job.keptPieces.size(); ++i) {
    job.dataBytes = SaturatingAdd(job.dataBytes, UnitBytes(job.keptPieces[i].count, job.rule));
  }
}

// With -k, what the output carries of the input's chunks once its pieces are known; the header
// is built with them.
std::shared_ptr<const sOutputMetadata> CarryMetadata(const sInputMetadata& metadata,
                                                     sSpliceJob& job) {
  const SpanUnits units = OutputUnits(job);
  auto kept = std::make_shared<const sOutputMetadata>(
      RewriteForSpans(metadata, job.format, units, 0, units.size(), job.dataBytes,
                      ToolInCodingHistory()));
  job.outputChunks = OutputChunksOf(kept);
  return kept;
}

// What the run's options ask of one input beyond the splice of its list.
struct sWanted {
  bool split;
  bool invert;
  bool manifest;
  const sInputMetadata* metadata;  // -k: the input's chunks, carried into each output; else null
  // The records' labels are kept for the names of a split's files and the manifest's entries;
  // an inverted list's pieces have none.
  bool KeepsLabels() const { return (split || manifest) && !invert; }
};

// The -k lines of the dry run: every chunk and what becomes of it in the output (with --split,
// in its first file); where -s walked past chunks the plain rule refuses, what it passed over.
void ReportChunks(sSpliceJob& job, const sWanted& wanted, Report& report) {
  if (wanted.metadata == nullptr) {
    if (job.layout.walked) {
      for (const std::string& line : HeaderListingLines(job.layout)) report.Line(line);
    }
    return;
  }
  const SpanUnits units = OutputUnits(job);
  const bool first = wanted.split && units.size() > 0;
  const std::int64_t dataBytes = first ? UnitBytes(units.At(0).count, job.rule) : job.dataBytes;
  const sOutputMetadata kept =
      first ? RewriteForSpans(*wanted.metadata, job.format, units, 0, 1, dataBytes,
                              ToolInCodingHistory())
            : *CarryMetadata(*wanted.metadata, job);
  for (const std::string& line :
       KeptMetadataLines(*wanted.metadata, kept, job.layout, job.format, dataBytes)) {
    report.Line(line);
  }
}

// The dry run's plan after the echo: the rule, the chunks -k carries or -s walked past, each
// record, the pieces an inverted list keeps, then the output (or each file of a split) and the
// manifest; then the failure a write would certainly meet. With --invert the chunks' lines
// follow the pieces kept, which they are worked out from.
StageResult ReportPlan(sSpliceJob& job, const sWanted& wanted, const std::string& baseName,
                       const sRunOptions& options, const RunOutputs* outputs,
                       const sCutListRead& list, const RecordStore& plan, Report& report,
                       bool& noted) {
  report.Line(FramesRuleLine(job.rule.frames));
  if (!wanted.invert) ReportChunks(job, wanted, report);
  ReportRecords(job, *list.form->notes, plan, list.ending, report, noted);
  const std::size_t records = job.spans.size();
  if (wanted.invert) {
    Invert(job);
    ReportKeptPieces(job, report);
    ReportChunks(job, wanted, report);
  }
  StageResult failed;
  if (wanted.split) {
    const sSplitFiles files =
        NameSplitFiles(job, baseName, options.outputName, wanted.KeepsLabels() ? &plan : nullptr);
    for (std::size_t i = 0; i < files.names.size(); ++i) {
      ReportSplitFile(files.names[i], SplitFileHeader(job, i, wanted.metadata).fileBytes, report);
    }
    failed = CheckSplitCanBeWritten(job, files, wanted.metadata);
  } else {
    if (wanted.metadata != nullptr && wanted.invert) CarryMetadata(*wanted.metadata, job);
    ReportOutput(job.format, job.dataBytes, job.outputChunks, report);
    failed = CheckOutputCanBeWritten(job);
  }
  if (ReportNoteOnOutput(records, job.dataBytes, report)) noted = true;
  if (wanted.manifest) ReportManifest(outputs->ManifestName(), report);
  return failed;
}

// The first of the input's outputs that is there already, for --no-clobber; null for none.
const std::string* AnOutputThere(const sSpliceJob& job, const sWanted& wanted,
                                 const sSplitFiles& files) {
  if (!wanted.split) return job.outputName != "-" && NameExists(job.outputName) ? &job.outputName : nullptr;
  for (const std::string& name : files.names) {
    if (NameExists(name)) return &name;
  }
  return nullptr;
}

// --no-clobber's passing over of an input whose output there names: one note, nothing written.
void PassOver(const std::string& there, Report& report, bool& passedOver) {
  report.Diagnostic(TextFromFileName(there) + ": " + UiText(kUiNoClobberPassedOver));
  passedOver = true;
}

// One manifest entry for each piece the input's outputs hold, in output order; with -k and a
// bext chunk, each with the TimeReference of its output's first frame (a splice's, on every
// entry; each file's own in a split).
void AddManifestEntries(const sSpliceJob& job, const sWanted& wanted, const sSplitFiles& files,
                        const sOutputMetadata* kept, const RecordStore& plan,
                        RunOutputs& outputs) {
  const sManifestScale scale = ManifestScaleOf(job.format);
  const SpanUnits units = OutputUnits(job);
  // A splice writes its output even without a piece; a split without one writes no file.
  if (!wanted.split || units.size() > 0) outputs.Wrote();
  RecordStore::Reader labels(plan);
  sStoredRecord record;
  sManifestEntry entry;
  entry.source = job.inputName;
  entry.frames = job.rule.frames;
  std::int64_t outputStart = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const sUnitSpan piece = units.At(i);
    entry.fileName = outputs.EntryName(wanted.split ? files.names[i] : job.outputName);
    entry.index = static_cast<std::int64_t>(i) + 1;
    entry.label.clear();
    if (wanted.KeepsLabels() && NextSpanRecord(labels, record) && record.hasLabel) {
      entry.label = record.label;
    }
    entry.sourceStart = piece.start;
    entry.units = piece.count;
    entry.outputStart = wanted.split ? 0 : outputStart;
    outputStart = SaturatingAdd(outputStart, piece.count);
    entry.timeReference.reset();
    if (outputs.WritesTimeReferences() && wanted.metadata != nullptr) {
      const sOutputMetadata own =
          wanted.split ? RewriteForSpans(*wanted.metadata, job.format, units, i, i + 1,
                                         UnitBytes(piece.count, job.rule), ToolInCodingHistory())
                       : *kept;
      if (own.hasTimeReference) entry.timeReference = own.timeReference;
    }
    outputs.Add(entry, scale);
  }
}

// The diagnostic that names an earlier split's files this one leaves as they are.
void NoteEarlierSplitFiles(const sSplitFiles& files, Report& report) {
  const std::vector<std::string> earlier = EarlierSplitFiles(files);
  if (earlier.empty()) return;
  constexpr std::size_t kShown = 20;
  std::string names;
  for (std::size_t i = 0; i < earlier.size() && i < kShown; ++i) {
    names += (i > 0 ? ", " : "") + TextFromFileName(earlier[i]);
  }
  if (earlier.size() > kShown) {
    names += UiText(kUiMoreFilesOpen) + std::to_string(earlier.size() - kShown) +
             UiText(kUiMoreFilesClose);
  }
  report.Diagnostic(UiText(kUiEarlierSplitLeft) + names);
}

// Runs the stages in order and stops at the first that fails; the span echo comes between the
// cut list and the output, as soon as the list is whole, and a run's notes follow it on
// standard error. A dry run, and a strict run with notes, write nothing and set noted when
// there is a note; an input --no-clobber passes over writes nothing and sets passedOver.
StageResult RunStages(sSpliceJob& job, const std::string& baseName, const sRunOptions& options,
                      RunOutputs* outputs, Report& report, bool& noted, bool& passedOver) {
  sInputMetadata metadata;
  sInputMetadata* const carried = options.keepMetadata ? &metadata : nullptr;
  const sWanted wanted = {options.split, options.invert,
                          outputs != nullptr && outputs->WritesManifest(), carried};
  // --no-clobber: what can be told without reading the input is told first.
  if (options.noClobber && !options.dryRun) {
    const std::string* there = nullptr;
    if (wanted.manifest && outputs->ManifestIsThere()) there = &options.manifestName;
    if (there == nullptr && !wanted.split && job.outputName != "-" && NameExists(job.outputName))
      there = &job.outputName;
    if (there != nullptr) {
      PassOver(*there, report, passedOver);
      return std::nullopt;
    }
  }
  if (StageResult failed = ReadInputHeader(job, carried)) return failed;
  // Past the plain form, whose header is the input's own as it stands, every chunk the output
  // has is padded to an even size, as the readers that walk chunks expect: an output of -s with
  // an odd format chunk would otherwise put its audio where no reader looks.
  job.outputChunks.padEveryChunk = options.skipChunks || options.keepMetadata;
  // The span rule is worked out once, from the header, for every step that turns a span into
  // units or bytes.
  job.rule = SpanRuleOf(job.format, job.layout.audioBytes,
                        FramesRuleOf(options, ListFormOfJob(job).framesRule));
  // A dry run's plan lines are made from what the one read of the list kept; a run keeps none,
  // but for the labels a split's names and the manifest's entries carry.
  sCutListRead list;
  list.spansRemoved = wanted.invert;
  RecordStore plan;
  const bool keepsRecords = options.dryRun || wanted.KeepsLabels();
  if (StageResult failed = ReadCutList(job, list, keepsRecords ? &plan : nullptr)) return failed;
  if (!options.quiet) report.Echo(job.spans);
  if (options.dryRun) {
    return ReportPlan(job, wanted, baseName, options, outputs, list, plan, report, noted);
  }
  if (wanted.invert) {
    const std::size_t records = job.spans.size();
    Invert(job);
    if (const std::optional<eDryRunText> note = NoteOnOutput(records, job.dataBytes)) {
      list.notes.Add(0, *note);
    }
  }
  // A splice's chunks once its pieces are known; each file of a split works out its own.
  const std::shared_ptr<const sOutputMetadata> kept =
      wanted.metadata != nullptr && !wanted.split ? CarryMetadata(metadata, job) : nullptr;
  list.notes.Print(job.cutListName, report);
  sSplitFiles files;
  if (wanted.split) {
    files = NameSplitFiles(job, baseName, options.outputName, wanted.KeepsLabels() ? &plan : nullptr);
  }
  if (options.strict && !list.notes.Empty()) {
    // As a dry run: a failure the write would certainly meet still wins over the notes.
    if (StageResult failed = wanted.split ? CheckSplitCanBeWritten(job, files, wanted.metadata)
                                          : CheckOutputCanBeWritten(job)) {
      return failed;
    }
    const std::string& named = !wanted.split ? job.outputName
                               : files.names.empty() ? job.inputName
                                                     : files.names.front();
    report.Diagnostic(TextFromFileName(named) + ": " + UiText(kUiStrictNothingWritten));
    noted = true;
    return std::nullopt;
  }
  if (options.noClobber) {
    if (const std::string* there = AnOutputThere(job, wanted, files)) {
      PassOver(*there, report, passedOver);
      return std::nullopt;
    }
  }
  if (wanted.split) NoteEarlierSplitFiles(files, report);
  // The echo is all out before the copy, which may take long or end the run by a signal.
  report.Flush();
  StageResult failed = wanted.split ? WriteSplitWaves(job, files, wanted.metadata, report)
                                    : WriteSplicedWave(job, report);
  if (!failed && wanted.manifest) {
    AddManifestEntries(job, wanted, files, kept.get(), plan, *outputs);
  }
  return failed;
}

}  // namespace

int RunSpliceJob(const std::string& baseName, const sRunOptions& options, Report& report,
                 const std::string& argument, RunOutputs* outputs) {
  sSpliceJob job;
  NameFiles(baseName, argument, options, job);
  // A signal still held for an earlier run is let through before this one starts.
  LeavePointOfNoReturn();
  if (outputs != nullptr) outputs->StartInput();
  if (outputs != nullptr && outputs->WritesManifest() && outputs->ManifestName() != "-") {
    job.manifestName = outputs->ManifestName();
  }
  bool noted = false;
  bool passedOver = false;
  StageResult failed = RunStages(job, baseName, options, outputs, report, noted, passedOver);
  // A dry run, a strict run that found something to note, and an input passed over end without
  // the message.
  if (!failed && (options.dryRun || noted || passedOver)) {
    return noted ? kResultNoted : kResultWritten;
  }
  if (!failed) {
    PrintMessage(report, kMsgSpliceFinished);
  } else {
    ExplainMissingCutList(job, *failed);
    ExplainRefusedHeader(job, *failed);
    PrintMessage(report, failed->message);
    PrintDetail(*failed, report);
  }
  // Once the output stood under its name the run was done: a signal held since the rename ends
  // the process only now that the run's message is out, or, for the last run before the
  // manifest, once the manifest is in place too (EndRun).
  report.Flush();
  if (outputs == nullptr || !outputs->ManifestFollowsThisRun()) LeavePointOfNoReturn();
  return ExitCodeFor(failed ? failed->message : kMsgSpliceFinished);
}

int EndRun(const StageResult& failed, Report& report) {
  if (failed) {
    PrintMessage(report, failed->message);
    PrintDetail(*failed, report);
  }
  report.Flush();
  LeavePointOfNoReturn();
  return failed ? ExitCodeFor(failed->message) : kResultWritten;
}
