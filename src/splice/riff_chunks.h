// The chunk list of a RIFF WAVE file and of its 64-bit forms RF64 and BW64: a walk that hands
// every chunk to whoever asks, where the audio lies once the format and data chunks are found
// wherever they stand, what stands before and after it, and the format chunk's reader that the
// plain form and the walk share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "splice/byte_source.h"
#include "splice/report.h"
#include "splice/wave_format.h"

// A chunk's tag and its size field, ahead of every body.
constexpr std::int64_t kChunkHeaderBytes = 8;

// "RIFF" (or "RF64", "BW64"), the list's size and "WAVE": the first chunk follows them.
constexpr std::int64_t kFormHeaderBytes = 12;

// The fields of a ds64 chunk's body (EBU Tech 3306): the 64-bit RIFF size, data size and sample
// count, then the length of its table of other chunks' sizes, each at its offset in the body.
constexpr std::int64_t kDs64BodyBytes = 28;
constexpr std::size_t kDs64RiffSizeAt = 0;
constexpr std::size_t kDs64DataSizeAt = 8;
constexpr std::size_t kDs64SampleCountAt = 16;
constexpr std::size_t kDs64TableLengthAt = 24;

// The 32-bit size that, in RF64 and BW64, says the real one is in the ds64 chunk.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;

// How the header is read.
struct sHeaderOptions {
  bool skipChunks = false;  // walk the chunk list where the plain form refuses the file
};

// A chunk of the list: its four-character id as the file has it, where its header starts, and
// its body's size by the rules: for an RF64 size of 0xFFFFFFFF the one its ds64 table gives,
// for a data chunk the bytes of audio the data size stands for (AudioByteCount).
struct sChunkSeen {
  std::string id;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::uint32_t sizeField = 0;  // the 32-bit size as the file has it
};

// Whether the chunk's id is the four characters given: one comparison of four bytes, where a
// string's took a call or two for each of the many chunks a header can hold.
inline bool IsChunk(const sChunkSeen& chunk, const char (&id)[5]) {
  return chunk.id.size() == 4 && std::memcmp(chunk.id.data(), id, 4) == 0;
}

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
  std::int64_t dataStart = 0;                    // offset of the first audio byte
  std::int64_t audioBytes = 0;                   // bytes of audio from there (see AudioByteCount)
  std::string form = "RIFF";                     // "RIFF", "RF64" or "BW64"
  std::int64_t formatOffset = kFormHeaderBytes;  // where the format chunk's header starts
  bool walked = false;                 // the chunk list was walked: the plain form refused it
  std::vector<sChunkSeen> skipped;     // the first kMaxListedChunks chunks passed over, in order
  std::int64_t skippedCount = 0;       // every chunk passed over before the audio
  std::vector<sChunkSeen> afterAudio;  // a walk's first kMaxListedChunks chunks after the data
  std::int64_t afterAudioCount = 0;    // every chunk a walk found after the data chunk
  eRefusalCause refusal = eRefusalCause::kNone;  // why the plain form refused what a walk reads
  sChunkSeen refusalChunk;                       // for kChunkBeforeFormat and kChunkBeforeData
};

// The chunks a layout keeps on either side of the audio; the rest are only counted, so that a
// file of a million chunks costs no more memory than one of a few.
constexpr std::size_t kMaxListedChunks = 64;

// What a visitor tells the walk once it has seen a chunk.
enum class eWalkOn { kNextChunk, kStop };

// Whoever wants the chunks of a list, one by one in file order.
class ChunkVisitor {
 public:
  virtual ~ChunkVisitor() = default;

  // Sees one chunk before the walk reads the next chunk's header; reads its body, if it wants
  // it, with ReadChunkBody. Returns whether the walk goes on.
  virtual eWalkOn Visit(const sChunkSeen& chunk) = 0;
};

// Reads the form header ("RIFF", or "RF64" and "BW64" through their ds64 chunk, then "WAVE")
// into form, and hands visitor every chunk after it in file order, one 8-byte header read a
// chunk, each reached by the sizes and pad bytes before it, past the data chunk too: where its
// size means "to the end of the file", nothing follows it. The list ends at the end of the file
// or of the RIFF size, whichever comes first, or after a bound no real file comes near.
// Returns the (RIFF) or (WAVE) error, or the read failure with the system's reason, for the
// form header; the read failure where a chunk's header cannot be read (which the visitor may
// judge harmless, after the audio); else none, when the list ended or the visitor stopped it.
StageResult WalkChunkList(ByteSource& input, ChunkVisitor& visitor, std::string& form);

// Reads the first bytes of chunk's body, at most maxBytes of them, into body: fewer where the
// file ends first, so that a size the file cannot hold allocates nothing. Returns the read
// failure with the system's reason, else none.
StageResult ReadChunkBody(ByteSource& input, const sChunkSeen& chunk, std::size_t maxBytes,
                          std::vector<unsigned char>& body);

// The read failure of the header, with the reason that the input's failed read gave.
sFailure HeaderReadFailure(const ByteSource& input);

// Reads the format chunk whose size field lies at sizeOffset: its size (16 bytes to 1 MiB, else
// the (fmt) error), its fixed fields and its extra bytes; a file that ends first gives the
// (data) error and a read error the read failure. Returns none when format holds it all.
StageResult ReadFormatChunk(ByteSource& input, std::int64_t sizeOffset, sWaveFormat& format);

// Walks the chunk list (WalkChunkList), reading the first format chunk and finding the first
// data chunk after it; every other chunk costs only its 8-byte header, and those before the
// data chunk are noted as passed over, those after it as after the audio. Whatever follows the
// data chunk (a read error, a chunk the file cuts short) leaves the audio as it was found.
// Returns none with format and layout filled in, else the message that says what could not be
// found, or the read failure with its reason.
StageResult WalkChunks(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout);
