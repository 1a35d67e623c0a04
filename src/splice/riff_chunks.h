// The chunk list of a RIFF WAVE file and of its 64-bit forms RF64 and BW64: where the audio
// lies once the format and data chunks are found wherever they stand, what was passed over on
// the way, and the format chunk's reader that the plain form and the walk share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "splice/byte_source.h"
#include "splice/report.h"
#include "splice/wave_format.h"

// How the header is read.
struct sHeaderOptions {
  bool skipChunks = false;  // walk the chunk list where the plain form refuses the file
};

// A chunk the walk passed over: its four-character id as the file has it, where its header
// starts, and its body's size (for an RF64 size of 0xFFFFFFFF, the one its ds64 table gives).
struct sChunkSeen {
  std::string id;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// What the plain form met where it refused a file that the walk reads.
enum class eRefusalCause {
  kNone,
  kWideForm,           // the file is RF64 or BW64 (the layout's form)
  kChunkBeforeFormat,  // refusalChunk stands between "WAVE" and the format chunk
  kChunkBeforeData,    // refusalChunk stands between the format and data chunks
  kPadAfterFormat,     // the odd-sized format chunk is followed by its pad byte
};

// Where the input's audio lies and how the header was found.
struct sHeaderLayout {
  std::int64_t dataStart = 0;       // offset of the first audio byte
  std::int64_t audioBytes = 0;      // bytes of audio from there (see AudioByteCount)
  std::string form = "RIFF";        // "RIFF", "RF64" or "BW64"
  std::int64_t formatOffset = 12;   // where the format chunk's header starts
  bool walked = false;              // the chunk list was walked: the plain form refused it
  std::vector<sChunkSeen> skipped;  // the first kMaxListedChunks chunks passed over, in order
  std::int64_t skippedCount = 0;    // every chunk passed over
  eRefusalCause refusal = eRefusalCause::kNone;  // why the plain form refused what a walk reads
  sChunkSeen refusalChunk;                       // for kChunkBeforeFormat and kChunkBeforeData
};

// The passed-over chunks a layout keeps for the listing; the rest are only counted, so that a
// file of a million chunks costs no more memory than one of a few.
constexpr std::size_t kMaxListedChunks = 64;

// Reads the format chunk whose size field lies at sizeOffset: its size (16 bytes to 1 MiB, else
// the (fmt) error), its fixed fields and its extra bytes; a file that ends first gives the
// (data) error and a read error the read failure. Returns none when format holds it all.
StageResult ReadFormatChunk(ByteSource& input, std::int64_t sizeOffset, sWaveFormat& format);

// Walks the chunk list from the form header on: "RIFF", "RF64" or "BW64" (the 64-bit forms
// through their ds64 chunk), "WAVE", then chunk after chunk by their sizes and pad bytes,
// reading the first format chunk and stopping at the first data chunk after it; every other
// chunk costs only its 8-byte header. The list ends at the end of the file or of the RIFF size,
// whichever comes first. Returns none with format and layout filled in, else the message that
// says what could not be found.
StageResult WalkChunks(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout);
