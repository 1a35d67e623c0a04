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
#include "splice/output_stage.h"
#include "splice/saturating.h"
#include "splice/span_rule.h"
#include "splice/split_output.h"
#include "splice/wave_header.h"

namespace {

// Every name a run uses comes from the base name or the options, by the naming rule.
void NameFiles(const std::string& baseName, const sRunOptions& options, sSpliceJob& job) {
  sRunNames names = NamesOfRun(baseName, options.cutListName, options.outputName);
  job.inputName = std::move(names.inputName);
  job.cutListName = std::move(names.cutListName);
  job.outputName = std::move(names.outputName);
  job.headerOptions.skipChunks = options.skipChunks;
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

StageResult ReadInputHeader(sSpliceJob& job) {
  sSystemError error;
  job.input = OpenRegularFileForReading(job.inputName, error);
  if (!job.input) return sFailure(kMsgWavOpenFailed, job.inputName, error);
  // Every span is read at its own offset, so read-ahead would only be thrown away.
  std::setvbuf(job.input.get(), nullptr, _IONBF, 0);
  FileBytes bytes(job.input.get());
  StageResult failed = ReadWaveHeader(bytes, job.headerOptions, job.format, job.layout);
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

// What the run's options ask of one input beyond the splice of its list.
struct sWanted {
  bool split;
  bool invert;
  bool manifest;
  // The records' labels are kept for the names of a split's files and the manifest's entries;
  // an inverted list's pieces have none.
  bool KeepsLabels() const { return (split || manifest) && !invert; }
};

// The dry run's plan after the echo: the rule, what -s walked past, each record, the pieces an
// inverted list keeps, then the output (or each file of a split) and the manifest; then the
// failure a write would certainly meet.
StageResult ReportPlan(sSpliceJob& job, const sWanted& wanted, const std::string& baseName,
                       const sRunOptions& options, const RunOutputs* outputs,
                       const sCutListRead& list, const RecordStore& plan, Report& report,
                       bool& noted) {
  report.Line(FramesRuleLine(job.rule.frames));
  // Where -s walked past chunks the plain rule refuses, the dry run lists what it passed over.
  if (job.layout.walked) {
    for (const std::string& line : HeaderListingLines(job.layout)) report.Line(line);
  }
  ReportRecords(job, *list.form->notes, plan, list.ending, report, noted);
  if (wanted.invert) {
    Invert(job);
    ReportKeptPieces(job, report);
  }
  StageResult failed;
  if (wanted.split) {
    const sSplitFiles files =
        NameSplitFiles(job, baseName, options.outputName, wanted.KeepsLabels() ? &plan : nullptr);
    for (std::size_t i = 0; i < files.names.size(); ++i) {
      ReportSplitFile(files.names[i], SplitFileHeader(job, i).fileBytes, report);
    }
    failed = CheckSplitCanBeWritten(job, files);
  } else {
    ReportOutput(job.format, job.dataBytes, report);
    failed = CheckOutputCanBeWritten(job);
  }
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

// One manifest entry for each piece the input's outputs hold, in output order.
void AddManifestEntries(const sSpliceJob& job, const sWanted& wanted, const sSplitFiles& files,
                        const RecordStore& plan, RunOutputs& outputs) {
  const sManifestScale scale = ManifestScaleOf(job.format);
  const SpanUnits units = OutputUnits(job);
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
    if (wanted.KeepsLabels() && labels.Next(record) && record.hasLabel) entry.label = record.label;
    entry.sourceStart = piece.start;
    entry.units = piece.count;
    entry.outputStart = wanted.split ? 0 : outputStart;
    outputStart = SaturatingAdd(outputStart, piece.count);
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
  const sWanted wanted = {options.split, options.invert,
                          outputs != nullptr && outputs->WritesManifest()};
  // --no-clobber: what can be told without reading the input is told first.
  if (options.noClobber && !options.dryRun) {
    const std::string* there = nullptr;
    if (wanted.manifest && outputs->ManifestIsThere()) there = &options.manifestName;
    if (there == nullptr && !wanted.split && job.outputName != "-" && NameExists(job.outputName))
      there = &job.outputName;
    if (there != nullptr) {
      report.Diagnostic(TextFromFileName(*there) + ": " + UiText(kUiNoClobberPassedOver));
      passedOver = true;
      return std::nullopt;
    }
  }
  if (StageResult failed = ReadInputHeader(job)) return failed;
  // The span rule is worked out once, from the header, for every step that turns a span into
  // units or bytes.
  job.rule = SpanRuleOf(job.format, job.layout.audioBytes,
                        FramesRuleOf(options, ListFormOfName(job.cutListName).framesRule));
  // A dry run's plan lines are made from what the one read of the list kept; a run keeps none,
  // but for the labels a split's names and the manifest's entries carry.
  sCutListRead list;
  list.spansRemoved = wanted.invert;
  RecordStore plan;
  const bool keepsRecords = options.dryRun || wanted.KeepsLabels();
  if (StageResult failed = ReadCutList(job, list, keepsRecords ? &plan : nullptr)) return failed;
  report.Echo(job.spans);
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
  list.notes.Print(job.cutListName, report);
  sSplitFiles files;
  if (wanted.split) {
    files = NameSplitFiles(job, baseName, options.outputName, wanted.KeepsLabels() ? &plan : nullptr);
  }
  if (options.strict && !list.notes.Empty()) {
    // As a dry run: a failure the write would certainly meet still wins over the notes.
    if (StageResult failed = wanted.split ? CheckSplitCanBeWritten(job, files)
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
      report.Diagnostic(TextFromFileName(*there) + ": " + UiText(kUiNoClobberPassedOver));
      passedOver = true;
      return std::nullopt;
    }
  }
  if (wanted.split) NoteEarlierSplitFiles(files, report);
  // The echo is all out before the copy, which may take long or end the run by a signal.
  report.Flush();
  StageResult failed = wanted.split ? WriteSplitWaves(job, files, report) : WriteSplicedWave(job, report);
  if (!failed && wanted.manifest) AddManifestEntries(job, wanted, files, plan, *outputs);
  return failed;
}

}  // namespace

int RunSpliceJob(const std::string& baseName, const sRunOptions& options, Report& report,
                 RunOutputs* outputs) {
  sSpliceJob job;
  NameFiles(baseName, options, job);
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
  // the process only now that the run's message is out.
  report.Flush();
  LeavePointOfNoReturn();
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
