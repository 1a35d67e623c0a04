#include "splice/wave_header.h"

#include <algorithm>
#include <cstring>

#include "splice/little_endian.h"

namespace {

// Reads the header's fields in order, counting what it has taken: a tag that does not match
// (or a file that ends first) is a format error, while a read error is the file's fault.
class HeaderReader {
 public:
  HeaderReader(std::FILE* input, std::int64_t fileBytes) : input_(input), fileBytes_(fileBytes) {}

  bool ReadExactly(unsigned char* bytes, std::size_t count) {
    const std::size_t got = std::fread(bytes, 1, count, input_);
    consumed_ += static_cast<std::int64_t>(got);
    return got == count;
  }

  // Reads four bytes and compares them with the tag; a file that ends first fails too.
  bool ReadTag(const char* tag) {
    unsigned char bytes[4];
    return ReadExactly(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
  }

  // The message that says why the header cannot be used.
  StageResult Fail(eMessage formatError) const {
    return std::ferror(input_) ? kMsgWavReadFailed : formatError;
  }

  // True when the file still holds count bytes after what was read, so that a bogus size
  // cannot make the reader allocate more than the file could supply.
  bool FileHolds(std::int64_t count) const { return count == 0 || count <= fileBytes_ - consumed_; }

 private:
  std::FILE* input_;
  std::int64_t fileBytes_;
  std::int64_t consumed_ = 0;
};

// The fixed fields end 16 bytes into the chunk's body, and real format chunks are at most a
// few hundred bytes, so anything outside 16 bytes to 1 MiB is not a format chunk.
bool IsPlausibleFormatSize(std::int32_t fmtSize) {
  return fmtSize >= kFixedFormatFieldBytes && fmtSize <= (1 << 20);
}

StageResult ReadFormatFields(HeaderReader& reader, sWaveFormat& format) {
  unsigned char size[4];
  if (!reader.ReadExactly(size, 4)) return reader.Fail(kMsgFormatErrorData);
  format.fmtSize = SignedFrom32(ReadLe32(size));
  if (!IsPlausibleFormatSize(format.fmtSize)) return reader.Fail(kMsgFormatErrorFmt);

  unsigned char fields[kFixedFormatFieldBytes];
  if (!reader.ReadExactly(fields, sizeof fields)) return reader.Fail(kMsgFormatErrorData);
  format.formatTag = ReadLe16(fields);
  format.channels = ReadLe16(fields + 2);
  format.sampleRate = SignedFrom32(ReadLe32(fields + 4));
  format.byteRate = ReadLe32(fields + 8);
  format.blockAlign = SignedFrom16(ReadLe16(fields + 12));
  format.bitsPerSample = ReadLe16(fields + 14);

  const std::int64_t extraBytes = format.fmtSize - kFixedFormatFieldBytes;
  if (!reader.FileHolds(extraBytes)) return reader.Fail(kMsgFormatErrorData);
  format.extra.resize(static_cast<std::size_t>(extraBytes));
  if (!reader.ReadExactly(format.extra.data(), format.extra.size())) {
    return reader.Fail(kMsgFormatErrorData);
  }
  return std::nullopt;
}

}  // namespace

StageResult ReadWaveHeader(std::FILE* input, std::int64_t fileBytes, sWaveFormat& format) {
  HeaderReader reader(input, fileBytes);
  if (!reader.ReadTag("RIFF")) return reader.Fail(kMsgFormatErrorRiff);
  unsigned char riffSize[4];
  if (!reader.ReadExactly(riffSize, 4) || !reader.ReadTag("WAVE")) {
    return reader.Fail(kMsgFormatErrorWave);
  }
  if (!reader.ReadTag("fmt ")) return reader.Fail(kMsgFormatErrorFmt);
  const StageResult fields = ReadFormatFields(reader, format);
  if (fields) return fields;

  unsigned char dataSize[4];
  if (!reader.ReadTag("data") || !reader.ReadExactly(dataSize, 4)) {
    return reader.Fail(kMsgFormatErrorData);
  }
  format.declaredDataSize = ReadLe32(dataSize);
  return std::nullopt;
}

void WriteWaveHeader(unsigned char* header, const sWaveFormat& format, std::int64_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, static_cast<std::uint32_t>(RiffSizeFor(format, dataBytes)));
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, static_cast<std::uint32_t>(format.fmtSize));
  unsigned char* fields = header + kFormatBodyOffset;
  PutLe16(fields, format.formatTag);
  PutLe16(fields + 2, format.channels);
  PutLe32(fields + 4, static_cast<std::uint32_t>(format.sampleRate));
  PutLe32(fields + 8, format.byteRate);
  PutLe16(fields + 12, static_cast<std::uint16_t>(static_cast<std::uint32_t>(format.blockAlign)));
  PutLe16(fields + 14, format.bitsPerSample);
  std::copy(format.extra.begin(), format.extra.end(), fields + kFixedFormatFieldBytes);
  unsigned char* data = header + WaveHeaderBytes(format) - kChunkHeaderBytes;
  std::memcpy(data, "data", 4);
  PutLe32(data + 4, static_cast<std::uint32_t>(dataBytes));
}
