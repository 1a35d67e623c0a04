#include "splice/wave_header.h"

#include <algorithm>
#include <cstring>

#include "splice/little_endian.h"

namespace {

// Reads the plain form's fields in order, each at the offset where the one before it ended: a
// tag that does not match (or a file that ends first) is a format error, while a read error is
// the file's fault.
class PlainReader {
 public:
  explicit PlainReader(ByteSource& input) : input_(input) {}

  bool ReadExactly(unsigned char* bytes, std::size_t count) {
    const std::int64_t got = input_.ReadAt(at_, bytes, count);
    if (got < 0) {
      failed_ = true;
      return false;
    }
    at_ += got;
    return got == static_cast<std::int64_t>(count);
  }

  // Reads four bytes and compares them with the tag; a file that ends first fails too.
  bool ReadTag(const char* tag) {
    unsigned char bytes[4];
    return ReadExactly(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
  }

  // The message that says why the header cannot be used.
  StageResult Fail(eMessage formatError) const { return failed_ ? kMsgWavReadFailed : formatError; }

  std::int64_t At() const { return at_; }
  void MoveTo(std::int64_t offset) { at_ = offset; }

 private:
  ByteSource& input_;
  std::int64_t at_ = 0;
  bool failed_ = false;
};

// The plain form: "RIFF" size "WAVE", "fmt " at byte 12, and "data" right after the format
// chunk, with no pad byte after an odd-sized one.
StageResult ReadPlainHeader(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout) {
  PlainReader reader(input);
  if (!reader.ReadTag("RIFF")) return reader.Fail(kMsgFormatErrorRiff);
  unsigned char riffSize[4];
  if (!reader.ReadExactly(riffSize, 4) || !reader.ReadTag("WAVE")) {
    return reader.Fail(kMsgFormatErrorWave);
  }
  if (!reader.ReadTag("fmt ")) return reader.Fail(kMsgFormatErrorFmt);
  if (const StageResult failed = ReadFormatChunk(input, reader.At(), format)) return failed;
  reader.MoveTo(kFormatBodyOffset + format.fmtSize);

  unsigned char dataSize[4];
  if (!reader.ReadTag("data") || !reader.ReadExactly(dataSize, 4)) {
    return reader.Fail(kMsgFormatErrorData);
  }
  format.declaredDataSize = ReadLe32(dataSize);
  layout.dataStart = reader.At();
  layout.audioBytes = AudioByteCount(format.declaredDataSize, input.Size() - layout.dataStart);
  return std::nullopt;
}

// What the plain form met first where the walk found the audio: the 64-bit form, the first
// chunk passed over (before or after the format chunk), or else the pad byte after an odd
// format chunk, which the plain form does not expect.
eRefusalCause RefusalCause(const sHeaderLayout& walked, const sWaveFormat& format) {
  if (walked.form != "RIFF") return eRefusalCause::kWideForm;
  if (walked.skippedCount > 0) {
    return walked.skipped.front().offset < walked.formatOffset ? eRefusalCause::kChunkBeforeFormat
                                                               : eRefusalCause::kChunkBeforeData;
  }
  return (format.fmtSize & 1) != 0 ? eRefusalCause::kPadAfterFormat : eRefusalCause::kNone;
}

// "fmt " size, the fixed fields and the extra bytes; returns the byte after them.
unsigned char* PutFormatChunk(unsigned char* at, const sWaveFormat& format) {
  std::memcpy(at, "fmt ", 4);
  PutLe32(at + 4, static_cast<std::uint32_t>(format.fmtSize));
  unsigned char* fields = at + kChunkHeaderBytes;
  PutLe16(fields, format.formatTag);
  PutLe16(fields + 2, format.channels);
  PutLe32(fields + 4, static_cast<std::uint32_t>(format.sampleRate));
  PutLe32(fields + 8, format.byteRate);
  PutLe16(fields + 12, static_cast<std::uint16_t>(static_cast<std::uint32_t>(format.blockAlign)));
  PutLe16(fields + 14, format.bitsPerSample);
  return std::copy(format.extra.begin(), format.extra.end(), fields + kFixedFormatFieldBytes);
}

}  // namespace

StageResult ReadWaveHeader(ByteSource& input, const sHeaderOptions& options, sWaveFormat& format,
                           sHeaderLayout& layout) {
  layout = sHeaderLayout();
  const StageResult plain = ReadPlainHeader(input, format, layout);
  if (!plain || *plain == kMsgWavReadFailed) return plain;

  // Refused: a walk finds out whether the file has its audio elsewhere, to read it when asked
  // to and else to say why the plain form refused it. Its own read errors change nothing then.
  sWaveFormat walkedFormat;
  sHeaderLayout walked;
  const StageResult walk = WalkChunks(input, walkedFormat, walked);
  if (!walk) {
    walked.refusal = RefusalCause(walked, walkedFormat);
    if (walked.refusal == eRefusalCause::kChunkBeforeFormat ||
        walked.refusal == eRefusalCause::kChunkBeforeData) {
      walked.refusalChunk = walked.skipped.front();
    }
  }
  if (!options.skipChunks) {
    if (!walk) layout = walked;  // what a walk would read, and why the plain form did not
    return plain;
  }
  format = walkedFormat;
  layout = walked;
  return walk;
}

void WriteWaveHeader(unsigned char* header, const sWaveFormat& format, std::int64_t dataBytes) {
  if (!FitsInRiff(format, dataBytes)) {
    WriteRf64Header(header, format, dataBytes);
    return;
  }
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, static_cast<std::uint32_t>(RiffSizeFor(format, dataBytes)));
  std::memcpy(header + 8, "WAVE", 4);
  unsigned char* data = PutFormatChunk(header + 12, format);
  std::memcpy(data, "data", 4);
  PutLe32(data + 4, static_cast<std::uint32_t>(dataBytes));
}

void WriteRf64Header(unsigned char* header, const sWaveFormat& format, std::int64_t dataBytes) {
  const std::int64_t headerBytes = Rf64HeaderBytes(format);
  std::memcpy(header, "RF64", 4);
  PutLe32(header + 4, 0xFFFFFFFFu);
  std::memcpy(header + 8, "WAVE", 4);
  unsigned char* ds64 = header + 12;
  std::memcpy(ds64, "ds64", 4);
  PutLe32(ds64 + 4, static_cast<std::uint32_t>(kDs64BodyBytes));
  PutLe64(ds64 + 8, static_cast<std::uint64_t>(headerBytes - kChunkHeaderBytes + dataBytes));
  PutLe64(ds64 + 16, static_cast<std::uint64_t>(dataBytes));
  PutLe64(ds64 + 24, static_cast<std::uint64_t>(Rf64SampleCount(format, dataBytes)));
  PutLe32(ds64 + 32, 0);  // no other chunk needs a 64-bit size
  unsigned char* data = PutFormatChunk(ds64 + kChunkHeaderBytes + kDs64BodyBytes, format);
  // Readers that walk the chunks expect the pad byte after an odd-sized chunk.
  if ((format.fmtSize & 1) != 0) *data++ = 0;
  std::memcpy(data, "data", 4);
  PutLe32(data + 4, 0xFFFFFFFFu);
}
