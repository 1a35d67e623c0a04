#include "splice/wave_format.h"

#include <cstring>

#include "splice/little_endian.h"
#include "splice/saturating.h"

namespace {

// Writers that stream to a pipe cannot go back to fill in the data size, and leave this.
constexpr std::uint32_t kStreamedDataSize = 0xFFFFFFFFu;

// WAVE_FORMAT_EXTENSIBLE's extra bytes: cbSize, the valid bits, the channel mask, then the
// SubFormat GUID, whose first two bytes are the format code in the standard layout.
constexpr std::size_t kSubFormatAt = 8;
constexpr std::size_t kSubFormatTailAt = kSubFormatAt + 2;
constexpr std::size_t kSubFormatEnd = kSubFormatAt + 16;

// The tail {xxxx}-0000-0010-8000-00AA00389B71 that every standard SubFormat GUID shares.
constexpr unsigned char kStandardGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// IMA and MS ADPCM format chunks give the samples of one block right after cbSize.
constexpr std::size_t kSamplesPerBlockAt = 2;

// The bit that makes a two's complement field negative, and the span of values it takes.
constexpr std::uint32_t kSign32 = std::uint32_t{1} << 31;
constexpr std::uint32_t kSign16 = 1u << 15;
constexpr std::int32_t kValues16 = 1 << 16;

// Samples of this many bits or fewer are unsigned in PCM, as the 8-bit format defines them.
constexpr std::uint16_t kLargestUnsignedPcmBits = 8;

// The silent sample of each format whose silence is not 0 (see SilenceByte).
constexpr unsigned char kUnsignedPcmSilence = 0x80;
constexpr unsigned char kMuLawSilence = 0xFF;
constexpr unsigned char kALawSilence = 0xD5;

// IMA and MS ADPCM state the samples a block decodes to; other block codecs carry no such field
// this tool can trust.
std::int64_t SamplesPerBlock(const sWaveFormat& format) {
  const bool adpcm = format.formatTag == kCodeImaAdpcm || format.formatTag == kCodeMsAdpcm;
  return adpcm && format.extra.size() >= kSamplesPerBlockAt + 2
             ? ReadLe16(format.extra.data() + kSamplesPerBlockAt)
             : 0;
}

}  // namespace

// Every output block is whole, silence blocks included, so a block codec's count is its blocks
// times the samples each holds, as ffmpeg writes it.
std::int64_t SampleCount(const sWaveFormat& format, std::int64_t dataBytes) {
  if (format.blockAlign <= 0 || dataBytes <= 0) return 0;
  const std::int64_t units = dataBytes / format.blockAlign;
  return CountsSampleFrames(format) ? units : SaturatingMultiply(units, SamplesPerBlock(format));
}

// Two's complement reinterpretations, spelled out so they do not depend on the host.
std::int32_t SignedFrom32(std::uint32_t value) {
  return value < kSign32 ? static_cast<std::int32_t>(value)
                         : -static_cast<std::int32_t>(~value) - 1;
}

std::int32_t SignedFrom16(std::uint16_t value) {
  return value < kSign16 ? value : static_cast<std::int32_t>(value) - kValues16;
}

// WAVE_FORMAT_EXTENSIBLE names the real format in its SubFormat GUID; in the standard layout
// its first two bytes are the format tag it stands for, and any other GUID names a format this
// tool knows nothing of.
std::int32_t FormatCode(const sWaveFormat& format) {
  if (format.formatTag != kTagExtensible) return format.formatTag;
  if (format.extra.size() < kSubFormatEnd ||
      std::memcmp(format.extra.data() + kSubFormatTailAt, kStandardGuidTail,
                  sizeof kStandardGuidTail) != 0) {
    return kNoFormatCode;
  }
  return ReadLe16(format.extra.data() + kSubFormatAt);
}

// In these formats every sample frame is blockAlign bytes on its own; in any other (ADPCM and
// the like) blockAlign is a block of many samples that only decodes whole.
bool CountsSampleFrames(const sWaveFormat& format) {
  const std::int32_t code = FormatCode(format);
  return code == kCodePcm || code == kCodeFloat || code == kCodeALaw || code == kCodeMuLaw;
}

// A streamed size, or 0, means "to the end" even in a file larger than 4 GiB; a size the file
// cannot hold also means the audio runs to the end of the file.
std::int64_t AudioByteCount(std::uint32_t declaredDataSize, std::int64_t bytesAfterHeader) {
  if (bytesAfterHeader <= 0) return 0;
  if (declaredDataSize == 0 || declaredDataSize == kStreamedDataSize ||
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
      return format.bitsPerSample <= kLargestUnsignedPcmBits ? kUnsignedPcmSilence : 0x00;
    case kCodeMuLaw:
      return kMuLawSilence;
    case kCodeALaw:
      return kALawSilence;
    default:
      return 0x00;
  }
}
