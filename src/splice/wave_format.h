// The format rules of a RIFF WAVE file as this tool reads and writes it: the format chunk's
// fields, what their codes mean for cutting and for silence, where the audio ends, and how many
// samples it holds. Everything that reads, writes or measures audio builds on this.
#pragma once

#include <cstdint>
#include <vector>

// Format codes that change how spans are measured, what silence is or how samples are counted.
constexpr std::int32_t kCodePcm = 1;
constexpr std::int32_t kCodeFloat = 3;
constexpr std::int32_t kCodeALaw = 6;
constexpr std::int32_t kCodeMuLaw = 7;
constexpr std::int32_t kCodeMsAdpcm = 0x2;
constexpr std::int32_t kCodeImaAdpcm = 0x11;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::int32_t kNoFormatCode = -1;  // an extensible header without the standard GUID

// A record built by hand rather than read describes PCM until told otherwise.
struct sWaveFormat {
  std::int32_t fmtSize = 0;            // body size of the format chunk
  std::uint16_t formatTag = kCodePcm;  // copied unchanged
  std::uint16_t channels = 0;          // copied unchanged
  std::int32_t sampleRate = 0;         // frames per second, for the span arithmetic
  std::uint32_t byteRate = 0;          // copied unchanged; the block rate of block codecs
  std::int32_t blockAlign = 0;         // bytes per frame, sign-extended from its 16 bits
  std::uint16_t bitsPerSample = 0;     // copied unchanged
  std::vector<unsigned char> extra;    // the format chunk's bytes after the fixed fields
  std::uint32_t declaredDataSize = 0;  // the input's data size; only bounds the audio
};

// The format chunk's body opens with these fixed fields; any extra bytes follow them.
constexpr std::int64_t kFixedFormatFieldBytes = 16;

// The samples a channel decodes dataBytes of audio to, as a ds64 or fact chunk records them:
// frames for frame formats, whole blocks times the samples a block holds for block codecs, and
// 0, "not known", for a block codec whose format chunk does not say how many that is.
std::int64_t SampleCount(const sWaveFormat& format, std::int64_t dataBytes);

// The 32- and 16-bit fields read as two's complement, whatever the host does with the bits.
std::int32_t SignedFrom32(std::uint32_t value);
std::int32_t SignedFrom16(std::uint16_t value);

// The code that decides the span arithmetic and the silence: formatTag, or for an extensible
// header the code in its SubFormat GUID; kNoFormatCode when that GUID is not the standard one.
std::int32_t FormatCode(const sWaveFormat& format);

// True for the codes whose blockAlign is one sample frame (PCM, float, A-law, mu-law); every
// other code is cut in whole blocks of blockAlign bytes.
bool CountsSampleFrames(const sWaveFormat& format);

// Bytes of audio in the data chunk, given how many bytes the file holds after the header:
// the declared size, or everything to the end of the file for 0, 0xFFFFFFFF or too large a size.
std::int64_t AudioByteCount(std::uint32_t declaredDataSize, std::int64_t bytesAfterHeader);

// The same for the 64-bit data size of an RF64 file's ds64 chunk: 0 or too large a size means
// everything to the end of the file.
std::int64_t WideAudioByteCount(std::uint64_t declaredDataSize, std::int64_t bytesAfterHeader);

// The byte that fills span bytes lying outside the input's audio.
unsigned char SilenceByte(const sWaveFormat& format);
