// The RIFF WAVE header: read in the plain form ("RIFF" size "WAVE", "fmt " chunk, then "data"
// chunk directly after it), or, on request, by walking the chunk list of any writer's file;
// built for the output chunk by chunk, in the plain form or as RF64 where the output passes
// RIFF's 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "splice/byte_source.h"
#include "splice/report.h"
#include "splice/riff_chunks.h"
#include "splice/wave_format.h"

// Reads and checks the header at the start of the input. A file in the plain form is read as
// that form says; with options.skipChunks, a file the plain form refuses is read by walking
// its chunk list (WalkChunks). Prints nothing; returns the message that ends the run: the
// tag's format error for a bad or missing tag, the read failure with the system's reason for a
// read error, or none. The layout says where the audio lies. Where the plain form refuses a
// file that a walk reads, layout.refusal says what the plain form met, with or without the
// option; without it the rest of the layout is then what the walk found, and the refusal stands.
StageResult ReadWaveHeader(ByteSource& input, const sHeaderOptions& options, sWaveFormat& format,
                           sHeaderLayout& layout);

// The forms an output header takes.
enum class eHeaderForm {
  kRiff,  // "RIFF" size "WAVE": every size in 32 bits
  kRf64,  // "RF64" 0xFFFFFFFF "WAVE" and a ds64 chunk that holds the 64-bit sizes
};

// An output header built by appending chunks to a byte buffer: the buffer is what is written,
// and its length the header's size; the sizes in it are filled in from what was appended.
class WaveHeaderBuilder {
 public:
  // Starts a header of this form: its id, its size (filled in by EndWithData) and "WAVE", and
  // in RF64 a ds64 chunk with an empty table. With padEveryChunk the format and data chunks get
  // their pad byte after an odd size too, as every other chunk does.
  explicit WaveHeaderBuilder(eHeaderForm form, bool padEveryChunk = false);

  // Appends the format chunk as the input had it: in RF64 or with padEveryChunk with its pad
  // byte after an odd size, else without one, as the input's own plain header stands.
  void AppendFormatChunk(const sWaveFormat& format);

  // Appends a chunk of id (four bytes) holding size bytes of body, and the pad byte after an
  // odd size: the way for a chunk copied from the input, or patched, into the output.
  void AppendChunk(const char* id, const unsigned char* body, std::size_t size);

  // Appends the data chunk's header for dataBytes of audio of sampleCount samples (SampleCount)
  // and fills in the sizes that the chunks appended and the audio give: the RIFF size, or in
  // RF64 ds64's RIFF size, data size and sample count; with padEveryChunk they count the pad
  // byte after odd audio. The last call on a builder.
  void EndWithData(std::int64_t dataBytes, std::int64_t sampleCount);

  // True where the audio is followed by a pad byte, which the sizes count.
  bool PadsData() const { return padsData_; }

  // True once EndWithData's sizes hold in the form's fields: a RIFF size of 32 bits, or an
  // RF64 output shorter than the value a saturated byte count is held at (kMaxBytes).
  bool SizesFit() const;

  // The header's bytes, up to the first audio byte once EndWithData has been called.
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

  // The whole output's length: the header and the audio EndWithData was given, held at kMaxBytes.
  std::int64_t FileBytes() const { return fileBytes_; }

 private:
  void AppendBody(const char* id, const unsigned char* body, std::size_t size, bool padded);
  void AppendId(const char* id);
  void AppendLe32(std::uint32_t value);

  eHeaderForm form_;
  bool padEveryChunk_;
  bool padsData_ = false;
  std::vector<unsigned char> bytes_;
  std::int64_t fileBytes_ = 0;
};

// Appends, through the builder's AppendChunk, the chunks that go between the format chunk and
// the data chunk; called once for each form the header is built in.
using AppendChunksHook = std::function<void(WaveHeaderBuilder&)>;

// What an output header holds besides the format and data chunks, and how its chunks end.
struct sOutputChunks {
  AppendChunksHook append;     // the chunks between the format and data chunks; none where null
  bool padEveryChunk = false;  // the format and data chunks padded to an even size too
};

// The header an output starts with.
struct sOutputHeader {
  std::vector<unsigned char> bytes;  // the header as it is written, up to the first audio byte
  std::int64_t fileBytes = 0;        // the whole output's length, held at kMaxBytes
  bool writable = true;              // false where no 64-bit size holds the output: it is too large
  bool padAfterData = false;         // one zero byte follows the audio, counted in fileBytes

  // The header's length in bytes.
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
};

// The output header for dataBytes of audio in format, with the chunks appendChunks adds after
// the format chunk: the plain form while its RIFF size fits in 32 bits, else RF64, which is
// writable unless the output's length reaches kMaxBytes (a saturated span sum, "more than can
// be counted").
sOutputHeader BuildOutputHeader(const sWaveFormat& format, std::int64_t dataBytes,
                                const AppendChunksHook& appendChunks = nullptr);

// The same with the chunks and the padding that chunks give.
sOutputHeader BuildOutputHeader(const sWaveFormat& format, std::int64_t dataBytes,
                                const sOutputChunks& chunks);
