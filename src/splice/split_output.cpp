#include "splice/split_output.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/replace.h"
#include "platform/terminal.h"
#include "splice/file_names.h"
#include "splice/output_stage.h"
#include "splice/saturating.h"
#include "splice/span_copy.h"
#include "splice/wave_header.h"

namespace {

// How many names a list of files in a diagnostic shows before it counts the rest.
constexpr std::size_t kShownNames = 20;

// Progress over the whole set: each file's copy says how far into that file it is, which this
// turns into how far into the set.
class SetProgress : public Report {
 public:
  SetProgress(Report& report, std::int64_t total) : report_(report), total_(total) {}

  void Line(const std::string& text) override { report_.Line(text); }
  std::string EncodedText(const std::string& text) override { return report_.EncodedText(text); }
  void EncodedLines(const char* bytes, std::size_t size) override {
    report_.EncodedLines(bytes, size);
  }
  void Echo(const SpanList& spans) override { report_.Echo(spans); }
  void Diagnostic(const std::string& text) override { report_.Diagnostic(text); }
  void Progress(std::int64_t done, std::int64_t) override {
    report_.Progress(SaturatingAdd(before_, done), total_);
  }
  void EndProgress() override { report_.EndProgress(); }
  void Flush() override { report_.Flush(); }

  // The file just written is done: the next one's bytes follow its own.
  void FileDone(std::int64_t bytes) { before_ = SaturatingAdd(before_, bytes); }

 private:
  Report& report_;
  std::int64_t total_;
  std::int64_t before_ = 0;
};

// Ends the stage on a failure: the input is closed, and the failure goes to the job.
StageResult Refuse(sSpliceJob& job, sFailure failure) {
  CloseFileStream(job.input);
  return failure;
}

// The names as a diagnostic shows them: the first few, then how many more there are.
std::string NameList(const std::vector<const std::string*>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kShownNames; ++i) {
    if (i > 0) list += ", ";
    list += TextFromFileName(*names[i]);
  }
  if (names.size() > kShownNames) {
    list += UiText(kUiMoreFilesOpen) + std::to_string(names.size() - kShownNames) +
            UiText(kUiMoreFilesClose);
  }
  return list;
}

// After a rename past the first failed: which files now hold the new output and which do not.
void ReportPartlyReplaced(const std::vector<sReplacement>& members, Report& report) {
  std::vector<const std::string*> replaced;
  std::vector<const std::string*> left;
  for (const sReplacement& member : members) {
    (member.replaced ? replaced : left).push_back(&member.finalName);
  }
  report.Diagnostic(UiText(kUiReplacedFiles) + NameList(replaced));
  report.Diagnostic(UiText(kUiNotReplacedFiles) + NameList(left));
}

// The member whose call failed: the first with a reason.
const sReplacement& FirstFailed(const std::vector<sReplacement>& members) {
  for (const sReplacement& member : members) {
    if (member.error.code != 0) return member;
  }
  return members.front();
}

// What the commit of the set ended with, as the stage's result; after a later rename that
// failed, the files replaced and those not are named first.
StageResult CommitEnd(eCommit ended, const std::vector<sReplacement>& members, Report& report) {
  if (ended == eCommit::kReplaced) return std::nullopt;
  if (ended == eCommit::kPartlyReplaced) ReportPartlyReplaced(members, report);
  return CommitResult(ended, FirstFailed(members));
}

}  // namespace

sSplitFiles NameSplitFiles(const sSpliceJob& job, const std::string& baseName,
                           const std::string& folder, const RecordStore* records) {
  sSplitFiles files;
  files.stem = SplitStem(baseName, folder);
  const std::size_t count = OutputUnits(job).size();
  const int width = NumberWidth(count);
  files.names.reserve(count);
  const RecordStore none;
  RecordStore::Reader labels(records != nullptr ? *records : none);
  sStoredRecord record;
  for (std::size_t i = 0; i < count; ++i) {
    const bool labelled = records != nullptr && NextSpanRecord(labels, record) && record.hasLabel;
    files.names.push_back(SplitFileName(files.stem, i + 1, width, labelled ? SafeLabel(record.label) : ""));
  }
  return files;
}

sOutputHeader SplitFileHeader(const sSpliceJob& job, std::size_t index,
                              const sInputMetadata* metadata) {
  const SpanUnits units = OutputUnits(job);
  const std::int64_t bytes = UnitBytes(units.At(index).count, job.rule);
  if (metadata == nullptr) {
    return BuildOutputHeader(job.format, bytes, sOutputChunks{nullptr, job.outputChunks.padEveryChunk});
  }
  auto kept = std::make_shared<const sOutputMetadata>(RewriteForSpans(
      *metadata, job.format, units, index, index + 1, bytes, ToolInCodingHistory()));
  return BuildOutputHeader(job.format, bytes, OutputChunksOf(kept));
}

StageResult CheckSplitCanBeWritten(const sSpliceJob& job, const sSplitFiles& files,
                                   const sInputMetadata* metadata) {
  for (std::size_t i = 0; i < files.names.size(); ++i) {
    if (!SplitFileHeader(job, i, metadata).writable) return sFailure(kMsgOutputTooLarge);
  }
  // Every file, and the run's manifest, told from the input, the cut list and each other by
  // what they are, not by how they are named.
  // A device or FIFO at a file's name is refused: the set is put in place by renames only.
  if (job.manifestName.empty()) return CheckOutputNames(job, files.names, files.names.size());
  std::vector<std::string> names = files.names;
  names.push_back(job.manifestName);
  return CheckOutputNames(job, names, files.names.size());
}

std::vector<std::string> EarlierSplitFiles(const sSplitFiles& files) {
  std::vector<std::string> written;
  written.reserve(files.names.size());
  for (const std::string& name : files.names) written.push_back(LastPart(name));
  std::sort(written.begin(), written.end());
  const std::string folder = FolderOf(files.stem);
  const std::string stemPart = LastPart(files.stem);
  std::vector<std::string> earlier;
  sSystemError error;
  ListFolder(folder, [&](const std::string& name) {
    if (IsSplitFileName(name, stemPart) &&
        !std::binary_search(written.begin(), written.end(), name)) {
      earlier.push_back(folder + name);
    }
  }, error);
  return earlier;
}

StageResult WriteSplitWaves(sSpliceJob& job, const sSplitFiles& files,
                            const sInputMetadata* metadata, Report& report) {
  if (StageResult refused = CheckSplitCanBeWritten(job, files, metadata)) {
    return Refuse(job, *refused);
  }
  const SpanUnits units = OutputUnits(job);
  std::int64_t total = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    total = SaturatingAdd(total, SplitFileHeader(job, i, metadata).fileBytes);
  }
  // The set's lock keeps a second run off the files, each of which lets its own lock go as it
  // is closed; it also names every temporary file, for the run after a killed one to remove.
  sSetLock lock;
  if (!LockSet(SetLockNameFor(SplitLockStem(files.stem)), files.names, lock)) {
    return Refuse(job, sFailure(kMsgOutputOpenFailed, lock.name, lock.error));
  }
  std::vector<sReplacement> members;
  members.reserve(files.names.size());
  ReplacementSet set;
  set.reserve(files.names.size());
  // The copier keeps a reference to where the audio lies: it must outlive the copies.
  const sAudioSource source = LocateAudio(job);
  SpanCopier copier(source, units);
  SetProgress progress(report, total);
  for (std::size_t i = 0; i < files.names.size(); ++i) {
    members.emplace_back();
    sReplacement& member = members.back();
    set.push_back(&member);
    if (!BeginSetMember(files.names[i], lock, member)) {
      AbandonReplacements(set);
      return Refuse(job, sFailure(kMsgOutputOpenFailed, member.failedName, member.error));
    }
    std::setvbuf(member.stream.get(), nullptr, _IONBF, 0);
    StreamSink sink(member.stream.get());
    const sOutputHeader header = SplitFileHeader(job, i, metadata);
    const sCopyEnd copied = CopyOutput(copier, header, i, i + 1, sink, progress);
    if (copied.result == eCopyResult::kCopied && !CloseBeforeCommit(member)) {
      AbandonReplacements(set);
      return Refuse(job, sFailure(kMsgOutputWriteFailed, member.failedName, member.error));
    }
    if (copied.result != eCopyResult::kCopied) {
      AbandonReplacements(set);
      report.EndProgress();
      return Refuse(job, copied.result == eCopyResult::kReadFailed
                             ? sFailure(kMsgWavReadFailed, job.inputName, copied.reason)
                             : sFailure(kMsgOutputWriteFailed, files.names[i], copied.reason));
    }
    progress.FileDone(header.fileBytes);
  }
  report.EndProgress();
  // The input is closed before the renames, as for a single output.
  CloseFileStream(job.input);
  const eCommit ended = CommitReplacements(set);
  UnlockSet(lock);
  return CommitEnd(ended, members, report);
}
