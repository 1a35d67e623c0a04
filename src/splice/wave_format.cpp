#include "splice/wave_format.h"

#include <cstring>
#include <limits>

#include "splice/little_endian.h"
#include "splice/saturating.h"

std::int64_t WaveHeaderBytes(const sWaveFormat& format) {
  return kFormatBodyOffset + static_cast<std::int64_t>(format.fmtSize) + kChunkHeaderBytes;
}

std::int64_t RiffSizeFor(const sWaveFormat& format, std::int64_t dataBytes) {
  return SaturatingAdd(dataBytes, WaveHeaderBytes(format) - kChunkHeaderBytes);
}

// A RIFF file measures itself in 32 bits, so a larger body cannot be written at all.
bool FitsInRiff(const sWaveFormat& format, std::int64_t dataBytes) {
  return RiffSizeFor(format, dataBytes) <= std::numeric_limits<std::uint32_t>::max();
}

std::int64_t Rf64HeaderBytes(const sWaveFormat& format) {
  const std::int64_t fmtSize = format.fmtSize;
  return 12 + kChunkHeaderBytes + kDs64BodyBytes + kChunkHeaderBytes + fmtSize + (fmtSize & 1) +
         kChunkHeaderBytes;
}

std::int64_t OutputHeaderBytes(const sWaveFormat& format, std::int64_t dataBytes) {
  return FitsInRiff(format, dataBytes) ? WaveHeaderBytes(format) : Rf64HeaderBytes(format);
}

// RF64 measures the file in 64 bits; the length must also stay below the value a saturated
// span sum is held at, which stands for "more than can be counted", not for a real size.
bool FitsInRf64(const sWaveFormat& format, std::int64_t dataBytes) {
  return dataBytes < kMaxBytes - Rf64HeaderBytes(format);
}

namespace {

// IMA and MS ADPCM format chunks give the samples of one block right after cbSize; other block
// codecs carry no such field this tool can trust.
std::int64_t SamplesPerBlock(const sWaveFormat& format) {
  const bool adpcm = format.formatTag == 0x11 || format.formatTag == 0x2;
  return adpcm && format.extra.size() >= 4 ? ReadLe16(format.extra.data() + 2) : 0;
}

}  // namespace

// The ds64 sample count stands in for the fact chunk's: frames for frame formats, and for block
// codecs the samples a channel decodes to, whole blocks times samples per block (every output
// block is whole, silence blocks included), as ffmpeg writes it; 0, "not known", for a block
// codec whose format chunk does not say how many samples a block holds.
std::int64_t Rf64SampleCount(const sWaveFormat& format, std::int64_t dataBytes) {
  if (format.blockAlign <= 0 || dataBytes <= 0) return 0;
  const std::int64_t units = dataBytes / format.blockAlign;
  return CountsSampleFrames(format) ? units : SaturatingMultiply(units, SamplesPerBlock(format));
}

// Two's complement reinterpretations, spelled out so they do not depend on the host.
std::int32_t SignedFrom32(std::uint32_t value) {
  return value < 0x80000000u ? static_cast<std::int32_t>(value)
                             : -static_cast<std::int32_t>(~value) - 1;
}

std::int32_t SignedFrom16(std::uint16_t value) {
  return value < 0x8000u ? value : static_cast<std::int32_t>(value) - 0x10000;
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
  const std::int32_t code = FormatCode(format);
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

// A streamed RF64 file may leave its ds64 sizes 0, and a 64-bit size has no other marker: what
// the file cannot hold runs to its end, as in the 32-bit rule.
std::int64_t WideAudioByteCount(std::uint64_t declaredDataSize, std::int64_t bytesAfterHeader) {
  if (bytesAfterHeader <= 0) return 0;
  if (declaredDataSize == 0 || declaredDataSize > static_cast<std::uint64_t>(bytesAfterHeader)) {
    return bytesAfterHeader;
  }
  return static_cast<std::int64_t>(declaredDataSize);
}

// 8-bit PCM samples are unsigned with silence at mid-scale; mu-law's zero is 0xFF; A-law has no
// zero, and 0xD5 is its smallest positive step, which encoders write for silence; every other
// format (and a block codec's all-zero block) is silent at 0.
unsigned char SilenceByte(const sWaveFormat& format) {
  switch (FormatCode(format)) {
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
