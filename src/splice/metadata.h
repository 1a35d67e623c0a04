// The input's other chunks carried into the output (-k): each chunk of the input kept as it is,
// rewritten so that what it says of positions and counts holds for the output, or left out,
// by one table of chunk ids; what one output carries is worked out from the pieces of input
// audio it holds, so that each file of several made from one input gets its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "splice/audio_pieces.h"
#include "splice/byte_source.h"
#include "splice/cue_chunks.h"
#include "splice/marker_map.h"
#include "splice/messages.h"
#include "splice/report.h"
#include "splice/riff_chunks.h"
#include "splice/wave_format.h"
#include "splice/wave_header.h"

// What happens to a chunk of the input.
enum class eChunkFate {
  kKept,       // copied into the output as it is
  kRewritten,  // copied with what it says of positions and counts made true of the output
  kLeftOut,    // not in the output
};

// One chunk of the input and what happens to it, with the dry run's words for why.
struct sChunkVerdict {
  sChunkSeen chunk;
  std::string listType;  // a LIST chunk's type ("INFO", "adtl", ...); empty for other chunks
  eChunkFate fate = eChunkFate::kLeftOut;
  eHeaderText why = kWhyUnknownChunk;
};

// How a carried chunk becomes the output's.
enum class eCarry { kCopy, kBext, kFact, kCue, kAdtl };

// A chunk of the input that goes into the output, with its body as the input has it.
struct sCarriedChunk {
  eCarry carry = eCarry::kCopy;
  std::string id;
  std::shared_ptr<const std::vector<unsigned char>> body;
};

// The most the header carries: no one chunk larger than kMaxCarriedChunkBytes, and no more than
// kMaxCarriedBytes of them all, headers included; the input's cue points and adtl entries past
// kMaxInputMarkers are left out. A chunk past a bound is left out whole, never cut.
constexpr std::int64_t kMaxCarriedChunkBytes = std::int64_t{8} << 20;
constexpr std::int64_t kMaxCarriedBytes = std::int64_t{16} << 20;
constexpr std::size_t kMaxInputMarkers = 65536;

// What -k reads of the input once its header is read: the verdict on every chunk (the first
// kMaxListedChunks of them listed, every one counted), the bodies of those carried in the
// input's order, and its markers, indexed for the outputs.
struct sInputMetadata {
  std::vector<sChunkVerdict> listed;
  std::int64_t chunkCount = 0;
  std::vector<sCarriedChunk> carried;
  std::int64_t samplesPerUnit = 0;  // samples a frame or block holds; 0 where it is not known
  bool needsFact = false;           // the format is not plain PCM: the output gets a fact chunk
  bool factAdded = false;           // ... which the input lacked
  bool markersCut = false;          // the cue chunk or adtl list held more than was read
  std::shared_ptr<const MarkerIndex> markers;  // null without a cue chunk carried
};

// Walks the chunk list of the input whose header gave format and layout, judging each chunk
// by the table and reading the bodies of those carried, each within the bounds above. Prints
// nothing. Returns the read failure with the system's reason where a read fails, else none.
StageResult ReadInputMetadata(ByteSource& input, const sWaveFormat& format,
                              const sHeaderLayout& layout, sInputMetadata& metadata);

// One chunk of an output: its id and body, written between the format and data chunks.
struct sOutputChunk {
  std::string id;
  std::shared_ptr<const std::vector<unsigned char>> body;
};

// What one output carries: its chunks in the input's order, and what the dry run and a
// manifest say of them.
struct sOutputMetadata {
  std::vector<sOutputChunk> chunks;
  bool hasTimeReference = false;   // a bext chunk is carried
  bool timeReferenceMoved = false; // ... and the output holds input audio, whose first sample
                                   // its TimeReference now gives
  std::uint64_t timeReference = 0; // the output's TimeReference, in samples since midnight
  bool cueWritten = false;
  bool adtlWritten = false;
  std::int64_t markers = 0;        // markers and regions the output holds
  bool markersLeftOut = false;     // some were left out, past a bound
};

// Works out one output's chunks from the pieces of input audio it holds, fed in output order.
class MetadataRewrite {
 public:
  // For an output of the input whose metadata and format these are; both must outlive it.
  MetadataRewrite(const sInputMetadata& input, const sWaveFormat& format);

  // The next piece of input audio the output holds, in output order.
  void AddPiece(const sAudioPiece& piece);

  // False once later pieces can change nothing: the first is known and no marker can be added.
  bool WantsMorePieces() const;

  // The output's chunks, once every piece is added, for dataBytes of audio; tool is the
  // CodingHistory line's T= field (ToolInCodingHistory()).
  sOutputMetadata Finish(std::int64_t dataBytes, const std::string& tool) const;

 private:
  const sInputMetadata& input_;
  const sWaveFormat& format_;
  bool holdsAudio_ = false;
  std::int64_t firstSample_ = 0;
  std::unique_ptr<MarkerPlacement> markers_;
};

// The chunks of an output made of the spans first up to last (all of them for a splice, one
// for a file of a split), of dataBytes of audio: every piece ForEachAudioPiece gives of them
// through MetadataRewrite.
sOutputMetadata RewriteForSpans(const sInputMetadata& input, const sWaveFormat& format,
                                const SpanUnits& units, std::size_t first, std::size_t last,
                                std::int64_t dataBytes, const std::string& tool);

// What BuildOutputHeader adds for these chunks: each appended after the format chunk, and every
// chunk of the header, data too, padded to an even size.
sOutputChunks OutputChunksOf(std::shared_ptr<const sOutputMetadata> output);

// This build's name and version as CodingHistory's T= field gives them ("kutsel 1.2.0").
std::string ToolInCodingHistory();

// bext's body with TimeReference advanced by firstSample where moved, a version 2 chunk's
// loudness fields set to "not measured", and historyLine after the CodingHistory text; empty
// for a body too short to be a bext chunk.
std::vector<unsigned char> RewrittenBext(const std::vector<unsigned char>& body, bool moved,
                                         std::uint64_t firstSample,
                                         const std::string& historyLine);

// The CodingHistory line of EBU R 98 for the output's format, with its CR LF.
std::string CodingHistoryLine(const sWaveFormat& format, const std::string& tool);

// The dry run's lines for -k, as UTF-8: the form of a 64-bit input, each chunk of the input
// (the first kMaxListedChunks, then how many more) with what happens to it and why, the chunks
// the output adds, the output's TimeReference in samples and as a time of day, and how many
// markers it holds.
std::vector<std::string> KeptMetadataLines(const sInputMetadata& input,
                                           const sOutputMetadata& output,
                                           const sHeaderLayout& layout, const sWaveFormat& format,
                                           std::int64_t dataBytes);

// samples at rate as a time of day, H:MM:SS.mmm truncated to the millisecond, with hours past
// 24 where it passes a day; empty for a rate that is not positive.
std::string TimeOfDay(std::uint64_t samples, std::int32_t rate);
