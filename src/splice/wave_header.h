// The RIFF WAVE header in the one rigid form the tool accepts and writes:
// "RIFF" size "WAVE", "fmt " chunk, then "data" chunk directly after it.
#pragma once

#include <cstdint>
#include <cstdio>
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
  std::uint32_t byteRate = 0;          // copied unchanged
  std::int32_t blockAlign = 0;         // bytes per frame, sign-extended from its 16 bits
  std::uint16_t bitsPerSample = 0;     // copied unchanged
  std::vector<unsigned char> extra;    // the format chunk's bytes after the fixed fields
  std::uint32_t declaredDataSize = 0;  // the input's data size; only bounds the audio
  std::int32_t formatCode = kCodePcm;  // FormatCode of the fields, kept after extra is released
};

// Little-endian integer codecs for header fields.
std::uint32_t ReadLe32(const unsigned char* bytes);
std::uint16_t ReadLe16(const unsigned char* bytes);
void PutLe32(unsigned char* bytes, std::uint32_t value);
void PutLe16(unsigned char* bytes, std::uint16_t value);

// A 32-bit field read as two's complement, whatever the host does with the bits.
std::int32_t SignedFrom32(std::uint32_t value);

// The code that decides the span arithmetic and the silence: formatTag, or for an extensible
// header the code in its SubFormat GUID; kNoFormatCode when that GUID is not the standard one.
std::int32_t FormatCode(const sWaveFormat& format);

// True for the codes whose blockAlign is one sample frame (PCM, float, A-law, mu-law); every
// other code is cut in whole blocks of blockAlign bytes.
bool CountsSampleFrames(const sWaveFormat& format);

enum class eHeaderRead { kValid, kBadTag, kReadFailed };

// Reads and checks the header at the stream's position. On a bad or missing tag prints that
// tag's format-error message (kBadTag); on a read error prints the read-failure message
// (kReadFailed); on success the stream is at the first audio byte.
eHeaderRead ReadWaveHeader(std::FILE* input, sWaveFormat& format);

// Length of the header that WriteWaveHeader writes for this format.
std::int64_t WaveHeaderBytes(const sWaveFormat& format);

// The RIFF size field for a body of dataBytes; above 0xFFFFFFFF the file cannot be RIFF.
std::int64_t RiffSizeFor(const sWaveFormat& format, std::int64_t dataBytes);

// Bytes of audio in the data chunk, given how many bytes the file holds after the header:
// the declared size, or everything to the end of the file for 0, 0xFFFFFFFF or too large a size.
std::int64_t AudioByteCount(std::uint32_t declaredDataSize, std::int64_t bytesAfterHeader);

// The byte that fills span bytes lying outside the input's audio.
unsigned char SilenceByte(const sWaveFormat& format);

// Writes the output header for a data chunk of dataBytes and releases the extra bytes.
// Returns false when the write fails. dataBytes must leave RiffSizeFor within 32 bits.
bool WriteWaveHeader(std::FILE* output, sWaveFormat& format, std::int64_t dataBytes);
