#include "splice/output_stage.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/replace.h"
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

StageResult CheckOutputCanBeWritten(const sSpliceJob& job, const sOutputHeader& header) {
  // Past the 32-bit sizes of RIFF the output is RF64; only a size no 64-bit field holds is refused.
  if (!header.writable) return sFailure(kMsgOutputTooLarge);
  if (WritesToStandardOutput(job)) return std::nullopt;
  // A name no file can have (too long, or a folder's) could never be renamed onto: refused
  // before the whole output is written for nothing.
  if (!NameCanBeReplaced(job.outputName)) return sFailure(kMsgOutputOpenFailed, job.outputName, {});
  // An output chosen by name must not replace what the run reads: the input's audio, or the
  // cut list the user would have to write again.
  for (const std::string& read : {job.inputName, job.cutListName}) {
    if (NamesTheSameEntry(job.outputName, read)) {
      sFailure refused(kMsgOutputOpenFailed, job.outputName, {});
      refused.detail = UiText(read == job.inputName ? kUiSameAsInput : kUiSameAsCutList);
      return refused;
    }
  }
  return std::nullopt;
}

StageResult CheckOutputCanBeWritten(const sSpliceJob& job) {
  return CheckOutputCanBeWritten(job, BuildOutputHeader(job.format, job.dataBytes, job.outputChunks));
}

// Streams the output to standard output: the header first (its sizes are known once the cut
// list is read), then the spans, every write checked. Nothing is renamed: a pipe takes the
// bytes as they come, and a closed one ends the run with the write failure.
static StageResult StreamSplicedWave(sSpliceJob& job, const sOutputHeader& header, Report& report) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  StreamSink sink(stdout);
  const sCopyEnd copied = CopyEverySpan(job, header, sink, report);
  CloseFileStream(job.input);
  if (copied.result == eCopyResult::kReadFailed)
    return sFailure(kMsgWavReadFailed, job.inputName, copied.reason);
  if (copied.result == eCopyResult::kWriteFailed || std::fflush(stdout) != 0)
    return sFailure(kMsgOutputWriteFailed, UiText(kUiStandardOutput), copied.reason);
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
  // Every span is copied: the input is closed before the rename, so that a link to it at the
  // output name can be replaced on Windows too. A full disk, a quota or a lost share may show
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
  if (WritesToStandardOutput(job)) return StreamSplicedWave(job, header, report);
  return ReplaceSplicedWave(job, header, report);
}
