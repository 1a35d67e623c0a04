// The RIFF WAVE header in the one rigid form the tool accepts and writes:
// "RIFF" size "WAVE", "fmt " chunk, then "data" chunk directly after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct sWaveFormat {
  std::int32_t fmtSize = 0;            // body size of the format chunk
  std::uint16_t formatTag = 0;         // copied unchanged
  std::uint16_t channels = 0;          // copied unchanged
  std::int32_t sampleRate = 0;         // frames per second, for the span arithmetic
  std::uint32_t byteRate = 0;          // copied unchanged
  std::int32_t blockAlign = 0;         // bytes per frame, sign-extended from its 16 bits
  std::uint16_t bitsPerSample = 0;     // copied unchanged
  std::vector<unsigned char> extra;    // the format chunk's bytes after the fixed fields
  std::uint32_t declaredDataSize = 0;  // the input's data size; only bounds the audio
};

// Little-endian integer codecs for header fields.
std::uint32_t ReadLe32(const unsigned char* bytes);
std::uint16_t ReadLe16(const unsigned char* bytes);
void PutLe32(unsigned char* bytes, std::uint32_t value);
void PutLe16(unsigned char* bytes, std::uint16_t value);

enum class eHeaderRead { kValid, kBadTag, kReadFailed };

// Reads and checks the header at the stream's position. On a bad or missing tag prints that
// tag's format-error message (kBadTag); on a read error prints the read-failure message
// (kReadFailed); on success the stream is at the first audio byte.
eHeaderRead ReadWaveHeader(std::FILE* input, sWaveFormat& format);

// Length of the header that WriteWaveHeader writes for this format.
std::int64_t WaveHeaderBytes(const sWaveFormat& format);

// The RIFF size field for a body of dataBytes; above 0xFFFFFFFF the file cannot be RIFF.
std::int64_t RiffSizeFor(const sWaveFormat& format, std::int64_t dataBytes);

// Bytes of audio in the data chunk, given how many bytes the file holds after the header.
std::int64_t AudioByteCount(std::uint32_t declaredDataSize, std::int64_t bytesAfterHeader);

// The byte that fills span bytes lying outside the input's audio.
unsigned char SilenceByte(const sWaveFormat& format);

// Writes the output header for a data chunk of dataBytes and releases the extra bytes.
// Returns false when the write fails. dataBytes must leave RiffSizeFor within 32 bits.
bool WriteWaveHeader(std::FILE* output, sWaveFormat& format, std::int64_t dataBytes);
