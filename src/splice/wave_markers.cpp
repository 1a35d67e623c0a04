#include "splice/wave_markers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "splice/form_notes.h"
#include "splice/line_list.h"
#include "splice/list_label.h"
#include "splice/little_endian.h"
#include "splice/riff_chunks.h"
#include "splice/saturating.h"

namespace {

// A cue point's fields: dwName, dwPosition, fccChunk, dwChunkStart, dwBlockStart, then
// dwSampleOffset, the one that says where it is (some writers leave dwPosition 0).
constexpr std::int64_t kCuePointBytes = 24;
constexpr std::size_t kCuePointNameAt = 0;
constexpr std::size_t kCuePointOffsetAt = 20;

// An adtl entry's body opens with the cue point's name; an ltxt's goes on with the region's
// length, its purpose, country, language, dialect and code page before its text.
constexpr std::int64_t kLabelTextAt = 4;
constexpr std::int64_t kRegionTextAt = 20;

// No real file has more than a few adtl lists; the rest are passed over.
constexpr std::size_t kMaxAdtlLists = 16;

// A point as read, with what its adtl entries say of it.
struct sMarker {
  std::uint32_t name = 0;
  std::uint32_t position = 0;
  std::uint32_t length = 0;  // from its ltxt; 0 for a point that marks no region
  std::uint32_t order = 0;   // its place in the cue chunk, which settles ties
  std::int64_t labelAt = 0;  // its label text in the file, where it has one
  std::uint32_t labelBytes = 0;
  unsigned char labelKind = 0;  // 0 none, 1 a note, 2 a labl: a labl wins
};

// Reads the file in blocks for the many small reads of the cue and adtl chunks.
class BlockReads {
 public:
  explicit BlockReads(ByteSource& input) : input_(input), block_(kBlockBytes) {}

  // Reads count bytes (at most a block's) at offset; false where the file ends before them or a
  // read fails (failed() then says so).
  bool Read(std::int64_t offset, unsigned char* bytes, std::size_t count) {
    if (offset < blockAt_ || offset + static_cast<std::int64_t>(count) > blockAt_ + held_) {
      const std::int64_t got = input_.ReadAt(offset, block_.data(), block_.size());
      if (got < 0) {
        failed_ = true;
        held_ = 0;
        return false;
      }
      blockAt_ = offset;
      held_ = got;
    }
    if (offset + static_cast<std::int64_t>(count) > blockAt_ + held_) return false;
    std::memcpy(bytes, block_.data() + (offset - blockAt_), count);
    return true;
  }

  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kBlockBytes = 64 << 10;

  ByteSource& input_;
  std::vector<unsigned char> block_;
  std::int64_t blockAt_ = 0;
  std::int64_t held_ = 0;
  bool failed_ = false;
};

// Finds the first cue chunk and the adtl lists, wherever they stand.
class MarkerChunks : public ChunkVisitor {
 public:
  explicit MarkerChunks(ByteSource& input) : input_(input) {}

  eWalkOn Visit(const sChunkSeen& chunk) override {
    if (chunk.id == "cue " && !haveCue) {
      haveCue = true;
      cue = chunk;
    } else if (chunk.id == "LIST" && adtl.size() < kMaxAdtlLists) {
      std::vector<unsigned char> type;
      if (ReadChunkBody(input_, chunk, 4, type)) {
        failed = true;
        return eWalkOn::kStop;
      }
      if (type.size() == 4 && std::memcmp(type.data(), "adtl", 4) == 0) adtl.push_back(chunk);
    }
    return eWalkOn::kNextChunk;
  }

  bool haveCue = false;
  sChunkSeen cue;
  std::vector<sChunkSeen> adtl;
  bool failed = false;

 private:
  ByteSource& input_;
};

class WaveMarkerRecords : public CutListRecords {
 public:
  WaveMarkerRecords(ByteSource& input, const sListContext& context)
      : input_(input), context_(context), reads_(input) {}

  bool Next(sCutListRecord& record) override;

  const sCutListEnd& Ending() const override { return ending_; }

 private:
  bool ReadMarkers();
  bool ReadCuePoints(const sChunkSeen& cue);
  bool ReadAdtl(const sChunkSeen& list);
  sMarker* MarkerNamed(std::uint32_t name);
  void GiveMarker(std::size_t index, sCutListRecord& record);
  bool PastAudio(std::uint32_t position) const;
  sExactTime TimeAt(std::uint64_t position, double& seconds) const;

  ByteSource& input_;
  sListContext context_;
  BlockReads reads_;
  std::vector<sMarker> markers_;
  bool read_ = false;
  bool regions_ = false;       // some point has a length: only regions give spans
  bool notedCut_ = false;      // the chunk held fewer points than it said, or too many
  bool gaveCutNote_ = false;
  std::size_t next_ = 0;       // the next marker to give
  std::int64_t given_ = 0;     // the records given, for their numbers
  sCutListEnd ending_;
};

bool WaveMarkerRecords::Next(sCutListRecord& record) {
  if (!read_) {
    read_ = true;
    if (!ReadMarkers()) return false;
  }
  if (notedCut_ && !gaveCutNote_) {
    gaveCutNote_ = true;
    SkipRecord(record, 0, kFormPointsCut);
    return true;
  }
  while (next_ < markers_.size()) {
    const std::size_t index = next_++;
    if (regions_ && markers_[index].length == 0) continue;
    GiveMarker(index, record);
    return true;
  }
  return false;
}

// Reads the markers and their labels' places, sorted by position; false where the walk, a read
// or the missing cue chunk ends the list.
bool WaveMarkerRecords::ReadMarkers() {
  MarkerChunks chunks(input_);
  std::string form;
  const StageResult walked = WalkChunkList(input_, chunks, form);
  if (chunks.failed || (walked && !chunks.haveCue)) {
    ending_.readFailed = true;
    return false;
  }
  if (!chunks.haveCue) {
    ending_.refusal = kMsgNoCueChunk;
    return false;
  }
  if (!ReadCuePoints(chunks.cue)) return false;
  // The adtl entries name their points: the points are looked up by name, then put in order.
  std::sort(markers_.begin(), markers_.end(), [](const sMarker& a, const sMarker& b) {
    return a.name != b.name ? a.name < b.name : a.order < b.order;
  });
  for (const sChunkSeen& list : chunks.adtl) {
    if (!ReadAdtl(list)) return false;
  }
  std::sort(markers_.begin(), markers_.end(), [](const sMarker& a, const sMarker& b) {
    return a.position != b.position ? a.position < b.position : a.order < b.order;
  });
  regions_ = std::any_of(markers_.begin(), markers_.end(),
                         [](const sMarker& marker) { return marker.length > 0; });
  return true;
}

// The points the chunk holds: as many as it says, up to what its size and the file hold and
// kMaxCuePoints, so that a count the file cannot back allocates nothing.
bool WaveMarkerRecords::ReadCuePoints(const sChunkSeen& cue) {
  const std::int64_t bodyAt = cue.offset + kChunkHeaderBytes;
  unsigned char count[4];
  if (cue.size < 4 || !reads_.Read(bodyAt, count, sizeof count)) {
    ending_.readFailed = reads_.failed();
    notedCut_ = !reads_.failed();
    return !reads_.failed();
  }
  const std::int64_t said = ReadLe32(count);
  const std::int64_t inFile = std::max<std::int64_t>(0, input_.Size() - bodyAt - 4);
  const std::int64_t held =
      std::min({said, (cue.size - 4) / kCuePointBytes, inFile / kCuePointBytes,
                static_cast<std::int64_t>(kMaxCuePoints)});
  notedCut_ = held < said;
  markers_.reserve(static_cast<std::size_t>(held));
  for (std::int64_t i = 0; i < held; ++i) {
    unsigned char point[kCuePointBytes];
    if (!reads_.Read(bodyAt + 4 + i * kCuePointBytes, point, sizeof point)) {
      if (reads_.failed()) {
        ending_.readFailed = true;
        return false;
      }
      notedCut_ = true;
      break;
    }
    sMarker marker;
    marker.name = ReadLe32(point + kCuePointNameAt);
    marker.position = ReadLe32(point + kCuePointOffsetAt);
    marker.order = static_cast<std::uint32_t>(i);
    markers_.push_back(marker);
  }
  return true;
}

sMarker* WaveMarkerRecords::MarkerNamed(std::uint32_t name) {
  const auto found = std::lower_bound(
      markers_.begin(), markers_.end(), name,
      [](const sMarker& marker, std::uint32_t wanted) { return marker.name < wanted; });
  return found != markers_.end() && found->name == name ? &*found : nullptr;
}

// Reads the entries of one adtl list: each labl, note and ltxt gives its point a label or a
// length. Entries are walked by their sizes and pad bytes, within the list and the file, and
// at most a few for each point.
bool WaveMarkerRecords::ReadAdtl(const sChunkSeen& list) {
  const std::int64_t listAt = list.offset + kChunkHeaderBytes;
  const std::int64_t end = std::min(SaturatingAdd(listAt, list.size), input_.Size());
  const std::int64_t maxEntries = 4 * static_cast<std::int64_t>(markers_.size()) + 64;
  std::int64_t at = listAt + 4;
  for (std::int64_t entries = 0; entries < maxEntries && at + kChunkHeaderBytes <= end;
       ++entries) {
    unsigned char header[kChunkHeaderBytes + kRegionTextAt];
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(sizeof header, end - at));
    if (!reads_.Read(at, header, wanted)) {
      if (reads_.failed()) {
        ending_.readFailed = true;
        return false;
      }
      break;
    }
    const std::int64_t size = ReadLe32(header + 4);
    const std::int64_t bodyAt = at + kChunkHeaderBytes;
    const std::int64_t held = std::min(size, end - bodyAt);
    const unsigned char* body = header + kChunkHeaderBytes;
    sMarker* marker = held >= 4 ? MarkerNamed(ReadLe32(body)) : nullptr;
    const bool label = std::memcmp(header, "labl", 4) == 0;
    if (marker != nullptr && (label || std::memcmp(header, "note", 4) == 0)) {
      const unsigned char kind = label ? 2 : 1;
      if (kind > marker->labelKind) {
        marker->labelKind = kind;
        marker->labelAt = bodyAt + kLabelTextAt;
        marker->labelBytes = static_cast<std::uint32_t>(
            std::min<std::int64_t>(held - kLabelTextAt, kMaxLabelBytes));
      }
    } else if (marker != nullptr && std::memcmp(header, "ltxt", 4) == 0 && held >= 8) {
      marker->length = ReadLe32(body + 4);
    }
    at = SaturatingAdd(bodyAt, SaturatingAdd(size, size & 1));
  }
  return true;
}

bool WaveMarkerRecords::PastAudio(std::uint32_t position) const {
  return context_.audioSamples > 0 && position >= context_.audioSamples;
}

// The position as seconds at the input's rate, the double and the exact fraction.
sExactTime WaveMarkerRecords::TimeAt(std::uint64_t position, double& seconds) const {
  if (context_.sampleRate <= 0) {
    seconds = 0;
    return sExactTime();
  }
  seconds = static_cast<double>(position) / context_.sampleRate;
  return ExactFraction(false, position, static_cast<std::uint32_t>(context_.sampleRate));
}

void WaveMarkerRecords::GiveMarker(std::size_t index, sCutListRecord& record) {
  const sMarker& marker = markers_[index];
  StartRecord(record, ++given_);
  if (PastAudio(marker.position)) {
    SkipRecord(record, given_, kFormPointPastAudio);
    return;
  }
  record.exactFrom = TimeAt(marker.position, record.span.cFrom);
  if (regions_) {
    record.exactTo = TimeAt(std::uint64_t{marker.position} + marker.length, record.span.cTo);
  } else {
    // The next point that gives a span ends this one; past the last, the audio does.
    const bool last = index + 1 == markers_.size() || PastAudio(markers_[index + 1].position);
    if (last) {
      record.toAudioEnd = true;
    } else {
      record.exactTo = TimeAt(markers_[index + 1].position, record.span.cTo);
    }
  }
  if (marker.labelKind != 0) {
    std::vector<unsigned char> text(marker.labelBytes);
    std::size_t got = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = std::min<std::size_t>(text.size() - at, 32 << 10);
      if (!reads_.Read(marker.labelAt + static_cast<std::int64_t>(at), text.data() + at, piece))
        break;
      at += piece;
      got = at;
    }
    const char* chars = reinterpret_cast<const char*>(text.data());
    const void* nul = std::memchr(chars, '\0', got);
    const std::size_t size =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - chars) : got;
    record.hasLabel = true;
    AppendLabelText(record.label, chars, size);
  }
}

}  // namespace

std::unique_ptr<CutListRecords> ReadWaveMarkerRecords(ByteSource& input,
                                                      const sListContext& context) {
  return std::make_unique<WaveMarkerRecords>(input, context);
}
