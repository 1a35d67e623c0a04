// The bodies of the chunks that mark places in the audio, as RIFF (Microsoft and IBM, 1991)
// lays them out: the "cue " chunk's table of cue points, and the "adtl" list of labels, notes
// and labelled texts that name them. Read from bytes, bounded whatever their counts and sizes
// say, and written back; nothing here knows where the bytes came from or go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One cue point: dwName, dwPosition, fccChunk, dwChunkStart, dwBlockStart, dwSampleOffset.
struct sCuePoint {
  std::uint32_t id = 0;            // the name its labels refer to
  std::uint32_t position = 0;      // the sample in play order (some writers leave 0)
  std::uint32_t chunk = 0;         // the four bytes of fccChunk, as a little-endian number
  std::uint32_t chunkStart = 0;
  std::uint32_t blockStart = 0;
  std::uint32_t sampleOffset = 0;  // the sample in the data chunk: where the marker stands
};

// A cue chunk's body: a 32-bit count, then the points of kCuePointBytes each.
constexpr std::size_t kCueCountBytes = 4;
constexpr std::size_t kCuePointBytes = 24;

// The cue points of a cue chunk's body, in the body's order: as many as its count says and its
// bytes hold, and at most maxPoints; truncated is set when the count asked for more than that.
std::vector<sCuePoint> ReadCuePoints(const std::vector<unsigned char>& body, std::size_t maxPoints,
                                     bool& truncated);

// Appends a cue chunk's body holding the points to body.
void AppendCueBody(const std::vector<sCuePoint>& points, std::vector<unsigned char>& body);

// The list type of the adtl list, the first four bytes of its LIST chunk's body.
constexpr std::size_t kListTypeBytes = 4;

// One entry of an adtl list, pointing into the list's body: its kind ("labl", "note", "ltxt" or
// any other id), the cue point it names, and its bytes after that id (for ltxt: from the purpose
// on, after the sample length).
struct sAdtlEntry {
  std::uint32_t kind = 0;          // the entry's chunk id, as a little-endian number
  std::uint32_t cueId = 0;
  std::uint32_t sampleLength = 0;  // ltxt: the region's length in samples; 0 for the others
  std::size_t restAt = 0;          // where its remaining bytes start in the list's body
  std::size_t restBytes = 0;
};

// The id of a labelled text, the entry that gives a marker a length and so makes it a region.
constexpr std::uint32_t kLabelledTextId = 0x7478746C;  // "ltxt"

// The entries of an adtl list, from the LIST chunk's whole body (its type first): each entry
// whose size the body holds, in order, at most maxEntries; the first entry whose size runs past
// the body, or too short to name a cue point, ends the list. truncated is set where the body
// held more than was read.
std::vector<sAdtlEntry> ReadAdtlEntries(const std::vector<unsigned char>& body,
                                        std::size_t maxEntries, bool& truncated);

// The bytes the entry adds to an adtl list's body when appended: its chunk header, the cue id,
// the length where it has one, its remaining bytes, and the pad byte after an odd size.
std::size_t AdtlEntryBytes(const sAdtlEntry& entry);

// Appends the entry to an adtl list's body, naming cueId and, for ltxt, of sampleLength.
void AppendAdtlEntry(const sAdtlEntry& entry, const std::vector<unsigned char>& listBody,
                     std::uint32_t cueId, std::uint32_t sampleLength,
                     std::vector<unsigned char>& body);
