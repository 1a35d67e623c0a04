#include "splice/output_stage.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/replace.h"
#include "platform/terminal.h"
#include "splice/span_copy.h"

namespace {

// Copies the header and every span into the sink, the input's spans as the job's rule cuts them.
sCopyEnd CopyEverySpan(sSpliceJob& job, const sOutputHeader& header, ByteSink& sink,
                       Report& report) {
  const SpanUnits units = OutputUnits(job);
  // The copier keeps a reference to where the audio lies: it must outlive the copy.
  const sAudioSource source = LocateAudio(job);
  SpanCopier copier(source, units);
  const sCopyEnd copied = CopyOutput(copier, header, 0, units.size(), sink, report);
  report.EndProgress();
  return copied;
}

// "-" as the output's name is standard output, as for most tools that take a file name.
bool WritesToStandardOutput(const sSpliceJob& job) { return job.outputName == "-"; }

// Ends the stage on a failure: the input is closed, and the failure goes to the job.
StageResult Refuse(sSpliceJob& job, sFailure failure) {
  CloseFileStream(job.input);
  return failure;
}

// The detail of an output name that leads to a file the run reads or writes already: which one.
sFailure SameFileRefusal(const std::string& outputName, eUiText sameAs,
                         const std::string& otherName) {
  sFailure refused(kMsgOutputOpenFailed, outputName, {});
  refused.detail = UiText(sameAs) + TextFromFileName(otherName) + UiText(kUiSameFileClose);
  return refused;
}

// What an output name leads to; none, with error set, where it cannot be looked at.
std::optional<sOutputEntry> OutputEntryOf(const std::string& name, sSystemError& error) {
  sOutputEntry entry;
  if (!LookAtOutputName(name, entry, error)) return std::nullopt;
  return entry;
}

// True where the output name leads to a device or FIFO, which is written into, not replaced.
bool WritesIntoAStream(const sSpliceJob& job) {
  sSystemError error;
  const std::optional<sOutputEntry> entry = OutputEntryOf(job.outputName, error);
  return entry && entry->kind == eOutputEntry::kStream;
}

}  // namespace

sCopyEnd CopyOutput(SpanCopier& copier, const sOutputHeader& header, std::size_t first,
                    std::size_t last, ByteSink& sink, Report& report) {
  sCopyEnd copied = copier.Copy(header.bytes, first, last, sink, report, header.fileBytes);
  // A header that pads every chunk pads the audio too, and its sizes count the byte.
  static const unsigned char kPadByte = 0;
  if (copied.result == eCopyResult::kCopied && header.padAfterData && !sink.Write(&kPadByte, 1)) {
    copied = {eCopyResult::kWriteFailed, sink.Error()};
  }
  return copied;
}

StageResult CheckOutputNames(const sSpliceJob& job, const std::vector<std::string>& outputs,
                             std::size_t streamsFrom) {
  // The outputs that name a file already, by identity: sorted once for the check that no two
  // are one file, where comparing each with every other would cost a split of many files dear.
  std::vector<std::pair<sFileIdentity, std::size_t>> existing;
  for (std::size_t index = 0; index < outputs.size(); ++index) {
    const std::string& name = outputs[index];
    sSystemError error;
    const std::optional<sOutputEntry> entry = OutputEntryOf(name, error);
    if (!entry) return sFailure(kMsgOutputOpenFailed, name, error);
    if (entry->kind == eOutputEntry::kSocket) {
      return sFailure(kMsgOutputOpenFailed, name, {kIsASocket});
    }
    if (entry->kind == eOutputEntry::kStream && index < streamsFrom) {
      return sFailure(kMsgOutputOpenFailed, name, {kNotRegularFile});
    }
    // A name no file can have (too long, or a folder's) could never be renamed onto: refused
    // before the whole output is written for nothing. A device or FIFO is written, not renamed.
    sSystemError why;
    if (entry->kind != eOutputEntry::kStream &&
        !NameCanBeReplaced(name, entry->kind == eOutputEntry::kDirectory, why)) {
      return sFailure(kMsgOutputOpenFailed, name, why);
    }
    // An output must not replace what the run reads, the input's audio or the cut list the user
    // would have to write again, however its name reaches it (a second name, another spelling,
    // a bind mount, a link on the input's side); a link at the output name is no such file, as
    // the link itself is replaced.
    if (SameFile(entry->identity, job.inputIdentity)) {
      return SameFileRefusal(name, kUiSameFileAsInput, job.inputName);
    }
    if (SameFile(entry->identity, job.cutListIdentity)) {
      return SameFileRefusal(name, kUiSameFileAsCutList, job.cutListName);
    }
    if (entry->identity.known) existing.push_back({entry->identity, index});
  }
  // Two outputs of one run in one file: the second would replace the first. Where several are,
  // the first output that is another's is named, with the earliest of those it is.
  std::sort(existing.begin(), existing.end(), [](const auto& a, const auto& b) {
    if (IdentityBefore(a.first, b.first)) return true;
    return !IdentityBefore(b.first, a.first) && a.second < b.second;
  });
  std::size_t second = outputs.size();
  std::size_t first = 0;
  for (std::size_t i = 1; i < existing.size(); ++i) {
    if (SameFile(existing[i].first, existing[i - 1].first) &&
        (i < 2 || !SameFile(existing[i - 1].first, existing[i - 2].first)) &&
        existing[i].second < second) {
      second = existing[i].second;
      first = existing[i - 1].second;
    }
  }
  if (second < outputs.size()) {
    return SameFileRefusal(outputs[second], kUiSameFileAsOutput, outputs[first]);
  }
  return std::nullopt;
}

StageResult CheckOutputCanBeWritten(const sSpliceJob& job, const sOutputHeader& header) {
  // Past the 32-bit sizes of RIFF the output is RF64; only a size no 64-bit field holds is refused.
  if (!header.writable) return sFailure(kMsgOutputTooLarge);
  std::vector<std::string> names;
  if (!WritesToStandardOutput(job)) names.push_back(job.outputName);
  if (!job.manifestName.empty()) names.push_back(job.manifestName);
  return CheckOutputNames(job, names);
}

StageResult CheckOutputCanBeWritten(const sSpliceJob& job) {
  return CheckOutputCanBeWritten(job, BuildOutputHeader(job.format, job.dataBytes, job.outputChunks));
}

// Streams the output into a stream that takes the bytes as they come (standard output, a
// device, a FIFO): the header first (its sizes are known once the cut list is read), then the
// spans, every write checked. Nothing is renamed: a closed pipe or a full device ends the run
// with the write failure, which names the stream as shownName.
static StageResult StreamSplicedWave(sSpliceJob& job, const sOutputHeader& header,
                                     std::FILE* stream, const std::string& shownName,
                                     Report& report) {
  std::setvbuf(stream, nullptr, _IONBF, 0);
  StreamSink sink(stream);
  const sCopyEnd copied = CopyEverySpan(job, header, sink, report);
  CloseFileStream(job.input);
  if (copied.result == eCopyResult::kReadFailed)
    return sFailure(kMsgWavReadFailed, job.inputName, copied.reason);
  if (copied.result == eCopyResult::kWriteFailed)
    return sFailure(kMsgOutputWriteFailed, shownName, copied.reason);
  if (std::fflush(stream) != 0) return sFailure(kMsgOutputWriteFailed, shownName, LastSystemError());
  return std::nullopt;
}

// Writes into the device or FIFO at the output name as standard output is written: never
// renamed over, so that /dev/null stays the system's and /dev/full reports the failed write.
static StageResult WriteIntoStream(sSpliceJob& job, const sOutputHeader& header, Report& report) {
  sSystemError error;
  FileStream stream = OpenStreamForWriting(job.outputName, error);
  if (!stream) return Refuse(job, sFailure(kMsgOutputOpenFailed, job.outputName, error));
  if (StageResult failed = StreamSplicedWave(job, header, stream.get(), job.outputName, report)) {
    return failed;
  }
  if (!CloseFileStream(stream)) {
    return sFailure(kMsgOutputWriteFailed, job.outputName, LastSystemError());
  }
  return std::nullopt;
}

// Replaces the file at the output's name: the output is written under a temporary name and
// moved into place only when it is whole, so a failed or interrupted run leaves the previous
// output, and any file a link at the output name points to, exactly as they were.
static StageResult ReplaceSplicedWave(sSpliceJob& job, const sOutputHeader& header,
                                      Report& report) {
  sReplacement output;
  if (!BeginReplacement(job.outputName, output)) {
    return Refuse(job, sFailure(kMsgOutputOpenFailed, output.failedName, output.error));
  }
  // The body is gathered by the copy loop itself; the stream adds no second buffer.
  std::setvbuf(output.stream.get(), nullptr, _IONBF, 0);
  StreamSink sink(output.stream.get());
  const sCopyEnd copied = CopyEverySpan(job, header, sink, report);
  if (copied.result != eCopyResult::kCopied) {
    // Nothing is forced to the disk for a file that is about to go.
    AbandonReplacement(output);
    return Refuse(job, copied.result == eCopyResult::kReadFailed
                           ? sFailure(kMsgWavReadFailed, job.inputName, copied.reason)
                           : sFailure(kMsgOutputWriteFailed, job.outputName, copied.reason));
  }
  // Every span is copied: the input is closed before the rename. A full disk, a quota or a lost share may show
  // itself only when the file is forced to the disk or closed, so those count as writes too.
  CloseFileStream(job.input);
  // From the rename on, the run is done: the job prints how it ended before a signal held
  // since then may end the process.
  return CommitResult(CommitReplacement(output), output);
}

StageResult CommitResult(eCommit ended, const sReplacement& failed) {
  switch (ended) {
    case eCommit::kReplaced:
      return std::nullopt;
    case eCommit::kWriteFailed:
      return sFailure(kMsgOutputWriteFailed, failed.failedName, failed.error);
    case eCommit::kRenameFailed:
    case eCommit::kPartlyReplaced:
      break;
  }
  return sFailure(kMsgOutputOpenFailed, failed.failedName, failed.error);
}

StageResult WriteSplicedWave(sSpliceJob& job, Report& report) {
  const sOutputHeader header = BuildOutputHeader(job.format, job.dataBytes, job.outputChunks);
  if (StageResult refused = CheckOutputCanBeWritten(job, header)) return Refuse(job, *refused);
  if (WritesToStandardOutput(job)) {
    return StreamSplicedWave(job, header, stdout, UiText(kUiStandardOutput), report);
  }
  if (WritesIntoAStream(job)) return WriteIntoStream(job, header, report);
  return ReplaceSplicedWave(job, header, report);
}
