#include "splice/output_stage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "splice/span.h"
#include "splice/wave_header.h"

namespace {

enum class eCopyResult { kCopied, kReadFailed, kWriteFailed };

// Where the audio is: the input's bytes from dataStart for audioBytes.
struct sAudioSource {
  std::FILE* input;
  std::int64_t dataStart;
  std::int64_t audioBytes;
};

// The output body gathered in one buffer of kMaxCopyPieceBytes: small spans share one large
// write, and audio is read straight into the buffer's free part, so each byte is copied once on
// the way in and once on the way out, as a plain read and write would.
class OutputGather {
 public:
  OutputGather(std::FILE* output, unsigned char silence)
      : output_(output),
        silence_(silence),
        storage_(new unsigned char[kBytes + kPageBytes]),
        buffer_(AlignedToPage(storage_.get())) {}

  // Appends count bytes in pieces that fit the buffer's free part, writing the buffer out
  // whenever it is full: fill(at, bytes) puts each piece in place and returns false when it
  // cannot (a read failure).
  template <typename FillPiece>
  eCopyResult Append(std::int64_t count, FillPiece fill) {
    while (count > 0) {
      if (used_ == kBytes && !Flush()) return eCopyResult::kWriteFailed;
      const std::size_t bytes = static_cast<std::size_t>(
          std::min<std::int64_t>(count, static_cast<std::int64_t>(kBytes - used_)));
      if (!fill(buffer_ + used_, bytes)) return eCopyResult::kReadFailed;
      used_ += bytes;
      count -= static_cast<std::int64_t>(bytes);
    }
    return eCopyResult::kCopied;
  }

  eCopyResult WriteSilence(std::int64_t count) {
    return Append(count, [this](unsigned char* at, std::size_t bytes) {
      std::memset(at, silence_, bytes);
      return true;
    });
  }

  // Writes out what the buffer holds; the stream is unbuffered, so this is one write.
  bool Flush() {
    const std::size_t count = used_;
    used_ = 0;
    return std::fwrite(buffer_, 1, count, output_) == count;
  }

 private:
  static constexpr std::size_t kBytes = static_cast<std::size_t>(kMaxCopyPieceBytes);
  static constexpr std::size_t kPageBytes = 4096;

  // The kernel copies to and from a page-aligned buffer fastest: from the 16-byte offset that
  // malloc gives a large block, the same writes measured nearly twice the CPU time.
  static unsigned char* AlignedToPage(unsigned char* storage) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(storage);
    return storage + (kPageBytes - address % kPageBytes) % kPageBytes;
  }

  std::FILE* output_;
  unsigned char silence_;
  std::unique_ptr<unsigned char[]> storage_;  // kPageBytes more than the buffer, to align it
  unsigned char* buffer_;
  std::size_t used_ = 0;
};

// Copies count audio bytes starting offset bytes into the audio, which the caller has checked
// lie inside it, so any short read is a real read failure. One positioned read a piece, no
// seek; a span that fits in the buffer's free part is one read.
eCopyResult CopyAudio(const sAudioSource& source, OutputGather& target, std::int64_t offset,
                      std::int64_t count) {
  std::int64_t at = source.dataStart + offset;
  return target.Append(count, [&source, &at](unsigned char* piece, std::size_t bytes) {
    if (ReadAt(source.input, at, piece, bytes) != static_cast<std::int64_t>(bytes)) return false;
    at += static_cast<std::int64_t>(bytes);
    return true;
  });
}

// Writes length bytes of the span that starts at start (relative to the first audio byte):
// audio where the span overlaps the input's audio, silence before and after it.
eCopyResult CopySpan(const sAudioSource& source, OutputGather& target, std::int64_t start,
                     std::int64_t length) {
  const std::int64_t bytesBeforeAudio =
      start >= 0 ? 0 : (start == std::numeric_limits<std::int64_t>::min() ? length : -start);
  const std::int64_t leading = std::min(length, bytesBeforeAudio);
  eCopyResult result = target.WriteSilence(leading);
  std::int64_t at = start + leading;
  std::int64_t remaining = length - leading;

  if (result == eCopyResult::kCopied && remaining > 0 && at < source.audioBytes) {
    const std::int64_t inside = std::min(remaining, source.audioBytes - at);
    result = CopyAudio(source, target, at, inside);
    remaining -= inside;
  }
  if (result == eCopyResult::kCopied) result = target.WriteSilence(remaining);
  return result;
}

eCopyResult CopySpans(sSpliceJob& job, std::FILE* output) {
  const std::int64_t dataStart = StreamPosition(job.input.get());
  const sAudioSource source{
      job.input.get(), dataStart,
      AudioByteCount(job.format.declaredDataSize, FileByteSize(job.input.get()) - dataStart)};
  OutputGather target(output, SilenceByte(job.format));
  for (const sCRange& span : job.spans) {
    const eCopyResult result = CopySpan(source, target, SpanStartBytes(span, job.format),
                                        SpanLengthBytes(span, job.format));
    if (result != eCopyResult::kCopied) return result;
  }
  return target.Flush() ? eCopyResult::kCopied : eCopyResult::kWriteFailed;
}

// Ends the stage on a failure: the input is closed, and the message goes to the job.
StageResult Refuse(sSpliceJob& job, eMessage message) {
  CloseFileStream(job.input);
  return message;
}

}  // namespace

StageResult WriteSplicedWave(sSpliceJob& job) {
  if (!FitsInRiff(job.format, job.dataBytes)) return Refuse(job, kMsgOutputTooLarge);
  // A name no file can have (too long, or a folder's) could never be renamed onto: refused
  // before the whole output is written for nothing.
  if (!NameCanBeReplaced(job.outputName)) return Refuse(job, kMsgOutputOpenFailed);

  // The output is written under a temporary name and moved into place only when it is whole,
  // so a failed or interrupted run leaves the previous output, and any file a link at the
  // output name points to, exactly as they were.
  sReplacement output;
  if (!BeginReplacement(job.outputName, output)) {
    return Refuse(job, kMsgOutputOpenFailed);
  }
  // The body is gathered by the copy loop itself; the stream adds no second buffer.
  std::setvbuf(output.stream.get(), nullptr, _IONBF, 0);

  const eCopyResult result = WriteWaveHeader(output.stream.get(), job.format, job.dataBytes)
                                 ? CopySpans(job, output.stream.get())
                                 : eCopyResult::kWriteFailed;
  if (result != eCopyResult::kCopied) {
    // Nothing is forced to the disk for a file that is about to go.
    AbandonReplacement(output);
    return Refuse(job,
                  result == eCopyResult::kReadFailed ? kMsgWavReadFailed : kMsgOutputWriteFailed);
  }
  // Every span is copied: the input is closed before the rename, so that a link to it at the
  // output name can be replaced on Windows too. A full disk, a quota or a lost share may show
  // itself only when the file is forced to the disk or closed, so those count as writes too.
  CloseFileStream(job.input);
  switch (CommitReplacement(output)) {
    case eCommit::kReplaced:
      return std::nullopt;
    case eCommit::kWriteFailed:
      return kMsgOutputWriteFailed;
    case eCommit::kRenameFailed:
      break;
  }
  return kMsgOutputOpenFailed;
}
