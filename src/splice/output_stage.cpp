#include "splice/output_stage.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "splice/messages.h"

namespace {

// Small spans are gathered into large writes instead of one system call each.
constexpr std::size_t kOutputBufferBytes = 1 << 20;
constexpr std::size_t kSilenceBlockBytes = 64 << 10;

enum class eCopyResult { kCopied, kReadFailed, kWriteFailed };

// Where the audio is: the input's bytes from dataStart for audioBytes.
struct sAudioSource {
  std::FILE* input;
  std::int64_t dataStart;
  std::int64_t audioBytes;
};

// What the copy loop writes to, and the memory it reuses from span to span.
struct sCopyTarget {
  std::FILE* output;
  std::vector<unsigned char> silence;
  std::unique_ptr<unsigned char[]> piece;
  std::size_t pieceCapacity = 0;
};

// A RIFF file measures itself in 32 bits, so a larger body cannot be written at all.
bool FitsInRiff(const sWaveFormat& format, std::int64_t dataBytes) {
  return RiffSizeFor(format, dataBytes) <= std::numeric_limits<std::uint32_t>::max();
}

bool WriteAll(std::FILE* output, const unsigned char* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, output) == count;
}

eCopyResult WriteSilence(sCopyTarget& target, std::int64_t count) {
  while (count > 0) {
    const std::size_t block = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(target.silence.size())));
    if (!WriteAll(target.output, target.silence.data(), block)) return eCopyResult::kWriteFailed;
    count -= static_cast<std::int64_t>(block);
  }
  return eCopyResult::kCopied;
}

unsigned char* PieceBuffer(sCopyTarget& target, std::size_t bytes) {
  if (bytes > target.pieceCapacity) {
    target.piece.reset(new unsigned char[bytes]);
    target.pieceCapacity = bytes;
  }
  return target.piece.get();
}

// Copies count audio bytes starting offset bytes into the audio, which the caller has checked
// lie inside it, so any short read is a real read failure. One positioned read a piece: no seek.
eCopyResult CopyAudio(const sAudioSource& source, sCopyTarget& target, std::int64_t offset,
                      std::int64_t count) {
  std::int64_t at = source.dataStart + offset;
  while (count > 0) {
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<std::int64_t>(count, kMaxCopyPieceBytes));
    unsigned char* buffer = PieceBuffer(target, bytes);
    if (ReadAt(source.input, at, buffer, bytes) != static_cast<std::int64_t>(bytes)) {
      return eCopyResult::kReadFailed;
    }
    if (!WriteAll(target.output, buffer, bytes)) return eCopyResult::kWriteFailed;
    at += static_cast<std::int64_t>(bytes);
    count -= static_cast<std::int64_t>(bytes);
  }
  return eCopyResult::kCopied;
}

// Writes length bytes of the span that starts at start (relative to the first audio byte):
// audio where the span overlaps the input's audio, silence before and after it.
eCopyResult CopySpan(const sAudioSource& source, sCopyTarget& target, std::int64_t start,
                     std::int64_t length) {
  const std::int64_t bytesBeforeAudio =
      start >= 0 ? 0 : (start == std::numeric_limits<std::int64_t>::min() ? length : -start);
  const std::int64_t leading = std::min(length, bytesBeforeAudio);
  eCopyResult result = WriteSilence(target, leading);
  std::int64_t at = start + leading;
  std::int64_t remaining = length - leading;

  if (result == eCopyResult::kCopied && remaining > 0 && at < source.audioBytes) {
    const std::int64_t inside = std::min(remaining, source.audioBytes - at);
    result = CopyAudio(source, target, at, inside);
    remaining -= inside;
  }
  if (result == eCopyResult::kCopied) result = WriteSilence(target, remaining);
  return result;
}

eCopyResult CopySpans(sSpliceJob& job, std::FILE* output) {
  const std::int64_t dataStart = StreamPosition(job.input.get());
  const sAudioSource source{
      job.input.get(), dataStart,
      AudioByteCount(job.format.declaredDataSize, FileByteSize(job.input.get()) - dataStart)};
  sCopyTarget target{
      output, std::vector<unsigned char>(kSilenceBlockBytes, SilenceByte(job.format)), nullptr, 0};
  for (const sCRange& span : job.spans) {
    const eCopyResult result = CopySpan(source, target, SpanStartBytes(span, job.format),
                                        SpanLengthBytes(span, job.format));
    if (result != eCopyResult::kCopied) return result;
  }
  return eCopyResult::kCopied;
}

int Refuse(sSpliceJob& job, eMessage message) {
  CloseFileStream(job.input);
  PrintMessageLine(message);
  return kResultFileFailure;
}

}  // namespace

int WriteSplicedWave(sSpliceJob& job) {
  if (!FitsInRiff(job.format, job.dataBytes)) return Refuse(job, kMsgOutputTooLarge);

  // The output is written under a temporary name and moved into place only when it is whole,
  // so a failed or interrupted run leaves the previous output, and any file a link at the
  // output name points to, exactly as they were.
  sReplacement output;
  if (!BeginReplacement(job.baseName + "_kt.wav", output)) {
    return Refuse(job, kMsgOutputOpenFailed);
  }
  std::vector<char> outputBuffer(kOutputBufferBytes);  // outlives the stream that uses it
  std::setvbuf(output.stream.get(), outputBuffer.data(), _IOFBF, outputBuffer.size());

  const eCopyResult result = WriteWaveHeader(output.stream.get(), job.format, job.dataBytes)
                                 ? CopySpans(job, output.stream.get())
                                 : eCopyResult::kWriteFailed;
  // A full disk often shows itself only when the last buffered bytes go out at the close.
  const bool closed = FinishReplacementFile(output);
  if (result != eCopyResult::kCopied || !closed) {
    AbandonReplacement(output);
    return Refuse(job,
                  result == eCopyResult::kReadFailed ? kMsgWavReadFailed : kMsgOutputWriteFailed);
  }
  if (!CommitReplacement(output)) return Refuse(job, kMsgOutputOpenFailed);
  CloseFileStream(job.input);
  PrintMessageLine(kMsgSpliceFinished);
  return kResultWritten;
}
