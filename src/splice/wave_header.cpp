#include "splice/wave_header.h"

#include <algorithm>
#include <cstring>

#include "splice/messages.h"
#include "platform/platform.h"
#include "splice/span.h"

std::uint32_t ReadLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ReadLe16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void PutLe32(unsigned char* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutLe16(unsigned char* bytes, std::uint16_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

// Two's complement reinterpretations, spelled out so they do not depend on the host.
std::int32_t SignedFrom32(std::uint32_t value) {
  return value < 0x80000000u ? static_cast<std::int32_t>(value)
                             : -static_cast<std::int32_t>(~value) - 1;
}

static std::int32_t SignedFrom16(std::uint16_t value) {
  return value < 0x8000u ? value : static_cast<std::int32_t>(value) - 0x10000;
}

namespace {

// Reads the header's fields in order and remembers the first failure: a tag that does not
// match (or a file that ends first) is a format error, while a read error is the file's fault.
class HeaderReader {
 public:
  explicit HeaderReader(std::FILE* input) : input_(input) {}

  bool ReadExactly(unsigned char* bytes, std::size_t count) {
    return std::fread(bytes, 1, count, input_) == count;
  }

  // Reads four bytes and compares them with the tag; a file that ends first fails too.
  bool ReadTag(const char* tag) {
    unsigned char bytes[4];
    return ReadExactly(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
  }

  // Prints why the header cannot be used and says how the job must end.
  eHeaderRead Fail(eMessage formatError) {
    if (std::ferror(input_)) {
      PrintMessageLine(kMsgWavReadFailed);
      return eHeaderRead::kReadFailed;
    }
    PrintMessageLine(formatError);
    return eHeaderRead::kBadTag;
  }

  std::FILE* input() const { return input_; }

 private:
  std::FILE* input_;
};

// The extra bytes are only needed until the output header holds them.
void ReleaseExtra(sWaveFormat& format) { std::vector<unsigned char>().swap(format.extra); }

// The fixed fields end 16 bytes into the chunk's body, and real format chunks are at most a
// few hundred bytes, so anything outside 16 bytes to 1 MiB is not a format chunk.
bool IsPlausibleFormatSize(std::int32_t fmtSize) { return fmtSize >= 16 && fmtSize <= (1 << 20); }

// The extra bytes are only read when the file really holds them, so a bogus size cannot make
// the reader allocate more than the file could supply.
bool FileHoldsBytes(std::FILE* input, std::int64_t count) {
  return count == 0 || count <= FileByteSize(input) - StreamPosition(input);
}

eHeaderRead ReadFormatFields(HeaderReader& reader, sWaveFormat& format) {
  unsigned char size[4];
  if (!reader.ReadExactly(size, 4)) return reader.Fail(kMsgFormatErrorData);
  format.fmtSize = SignedFrom32(ReadLe32(size));
  if (!IsPlausibleFormatSize(format.fmtSize)) return reader.Fail(kMsgFormatErrorFmt);

  unsigned char fields[16];
  if (!reader.ReadExactly(fields, 16)) return reader.Fail(kMsgFormatErrorData);
  format.formatTag = ReadLe16(fields);
  format.channels = ReadLe16(fields + 2);
  format.sampleRate = SignedFrom32(ReadLe32(fields + 4));
  format.byteRate = ReadLe32(fields + 8);
  format.blockAlign = SignedFrom16(ReadLe16(fields + 12));
  format.bitsPerSample = ReadLe16(fields + 14);

  const std::int64_t extraBytes = static_cast<std::int64_t>(format.fmtSize) - 16;
  if (!FileHoldsBytes(reader.input(), extraBytes)) return reader.Fail(kMsgFormatErrorData);
  format.extra.resize(static_cast<std::size_t>(extraBytes));
  if (!reader.ReadExactly(format.extra.data(), format.extra.size())) {
    ReleaseExtra(format);
    return reader.Fail(kMsgFormatErrorData);
  }
  return eHeaderRead::kValid;
}

}  // namespace

eHeaderRead ReadWaveHeader(std::FILE* input, sWaveFormat& format) {
  HeaderReader reader(input);
  if (!reader.ReadTag("RIFF")) return reader.Fail(kMsgFormatErrorRiff);
  unsigned char riffSize[4];
  if (!reader.ReadExactly(riffSize, 4) || !reader.ReadTag("WAVE")) {
    return reader.Fail(kMsgFormatErrorWave);
  }
  if (!reader.ReadTag("fmt ")) return reader.Fail(kMsgFormatErrorFmt);
  const eHeaderRead fields = ReadFormatFields(reader, format);
  if (fields != eHeaderRead::kValid) return fields;
  format.formatCode = FormatCode(format);

  unsigned char dataSize[4];
  if (!reader.ReadTag("data") || !reader.ReadExactly(dataSize, 4)) {
    ReleaseExtra(format);
    return reader.Fail(kMsgFormatErrorData);
  }
  format.declaredDataSize = ReadLe32(dataSize);
  return eHeaderRead::kValid;
}

std::int64_t WaveHeaderBytes(const sWaveFormat& format) {
  return 28 + static_cast<std::int64_t>(format.fmtSize);
}

std::int64_t RiffSizeFor(const sWaveFormat& format, std::int64_t dataBytes) {
  return SaturatingAdd(dataBytes, static_cast<std::int64_t>(format.fmtSize) + 20);
}

// WAVE_FORMAT_EXTENSIBLE names the real format in its SubFormat GUID, 8 bytes into the extra
// bytes; in the standard layout {code}-0000-0010-8000-00AA00389B71 its first two bytes are the
// format tag it stands for, and any other GUID names a format this tool knows nothing of.
std::int32_t FormatCode(const sWaveFormat& format) {
  static const unsigned char kStandardGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (format.formatTag != kTagExtensible) return format.formatTag;
  if (format.extra.size() < 24 ||
      std::memcmp(format.extra.data() + 10, kStandardGuidTail, sizeof kStandardGuidTail) != 0) {
    return kNoFormatCode;
  }
  return ReadLe16(format.extra.data() + 8);
}

// In these formats every sample frame is blockAlign bytes on its own; in any other (ADPCM and
// the like) blockAlign is a block of many samples that only decodes whole.
bool CountsSampleFrames(const sWaveFormat& format) {
  const std::int32_t code = format.formatCode;
  return code == kCodePcm || code == kCodeFloat || code == kCodeALaw || code == kCodeMuLaw;
}

// Writers that stream to a pipe cannot go back to fill in the data size and leave 0 or
// 0xFFFFFFFF, which therefore mean "to the end" even in a file larger than 4 GiB; a size the
// file cannot hold also means the audio runs to the end of the file.
std::int64_t AudioByteCount(std::uint32_t declaredDataSize, std::int64_t bytesAfterHeader) {
  if (bytesAfterHeader <= 0) return 0;
  if (declaredDataSize == 0 || declaredDataSize == 0xFFFFFFFFu ||
      declaredDataSize > bytesAfterHeader) {
    return bytesAfterHeader;
  }
  return declaredDataSize;
}

// 8-bit PCM samples are unsigned with silence at mid-scale; mu-law's zero is 0xFF; A-law has no
// zero, and 0xD5 is its smallest positive step, which encoders write for silence; every other
// format (and a block codec's all-zero block) is silent at 0.
unsigned char SilenceByte(const sWaveFormat& format) {
  switch (format.formatCode) {
    case kCodePcm:
      return format.bitsPerSample <= 8 ? 0x80 : 0x00;
    case kCodeMuLaw:
      return 0xFF;
    case kCodeALaw:
      return 0xD5;
    default:
      return 0x00;
  }
}

bool WriteWaveHeader(std::FILE* output, sWaveFormat& format, std::int64_t dataBytes) {
  std::vector<unsigned char> header(static_cast<std::size_t>(WaveHeaderBytes(format)));
  unsigned char* at = header.data();
  std::memcpy(at, "RIFF", 4);
  PutLe32(at + 4, static_cast<std::uint32_t>(RiffSizeFor(format, dataBytes)));
  std::memcpy(at + 8, "WAVEfmt ", 8);
  PutLe32(at + 16, static_cast<std::uint32_t>(format.fmtSize));
  PutLe16(at + 20, format.formatTag);
  PutLe16(at + 22, format.channels);
  PutLe32(at + 24, static_cast<std::uint32_t>(format.sampleRate));
  PutLe32(at + 28, format.byteRate);
  PutLe16(at + 32, static_cast<std::uint16_t>(static_cast<std::uint32_t>(format.blockAlign)));
  PutLe16(at + 34, format.bitsPerSample);
  std::copy(format.extra.begin(), format.extra.end(), at + 36);
  ReleaseExtra(format);
  unsigned char* data = at + 36 + (format.fmtSize - 16);
  std::memcpy(data, "data", 4);
  PutLe32(data + 4, static_cast<std::uint32_t>(dataBytes));
  return std::fwrite(header.data(), 1, header.size(), output) == header.size();
}
