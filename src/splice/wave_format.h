// The format rules of a RIFF WAVE file as this tool reads and writes it: the format chunk's
// fields, what their codes mean for cutting and for silence, where the audio ends, and the
// header's layout. Everything that reads, writes or measures audio builds on this.
#pragma once

#include <cstdint>
#include <vector>

// Format codes that change how spans are measured or what silence is.
constexpr std::int32_t kCodePcm = 1;
constexpr std::int32_t kCodeFloat = 3;
constexpr std::int32_t kCodeALaw = 6;
constexpr std::int32_t kCodeMuLaw = 7;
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

// The header's layout: "RIFF" size "WAVE" "fmt " size come before the format chunk's body, its
// fixed fields open that body, and the data chunk's "data" size follow it directly.
constexpr std::int64_t kFormatBodyOffset = 20;
constexpr std::int64_t kFixedFormatFieldBytes = 16;
constexpr std::int64_t kChunkHeaderBytes = 8;  // a chunk's tag and its size field

// Length of the whole header, up to the first audio byte, for this format chunk.
std::int64_t WaveHeaderBytes(const sWaveFormat& format);

// The RIFF size field for a body of dataBytes: everything after the RIFF chunk's own header.
std::int64_t RiffSizeFor(const sWaveFormat& format, std::int64_t dataBytes);

// True when a body of dataBytes leaves the RIFF size within its 32 bits.
bool FitsInRiff(const sWaveFormat& format, std::int64_t dataBytes);

// An RF64 output puts a ds64 chunk of 28 bytes (RIFF size, data size, sample count, table
// length) between "WAVE" and the format chunk.
constexpr std::int64_t kDs64BodyBytes = 28;

// Length of an RF64 output's header for this format chunk: "RF64" size "WAVE", the ds64 chunk,
// the format chunk with its pad byte when its size is odd, and the data chunk's header.
std::int64_t Rf64HeaderBytes(const sWaveFormat& format);

// Length of the output's header for a body of dataBytes: the plain form while it fits in RIFF,
// the RF64 form past it.
std::int64_t OutputHeaderBytes(const sWaveFormat& format, std::int64_t dataBytes);

// True when an output with a body of dataBytes can be written at all: its whole length fits in
// RF64's 64-bit sizes, which only a length held at the 64-bit limit does not.
bool FitsInRf64(const sWaveFormat& format, std::int64_t dataBytes);

// The sample count an RF64 output's ds64 chunk gives for a body of dataBytes.
std::int64_t Rf64SampleCount(const sWaveFormat& format, std::int64_t dataBytes);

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
