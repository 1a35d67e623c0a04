#include "splice/wave_markers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "splice/cue_chunks.h"
#include "splice/form_notes.h"
#include "splice/line_list.h"
#include "splice/list_label.h"
#include "splice/little_endian.h"
#include "splice/riff_chunks.h"
#include "splice/saturating.h"

namespace {

// The entries of an adtl list that give a point its text, as little-endian numbers.
constexpr std::uint32_t kLabelId = 0x6C62616C;  // "labl"
constexpr std::uint32_t kNoteId = 0x65746F6E;   // "note"

// No real file has more than a few adtl lists, nor lists of more than a few hundred KiB; the
// rest are passed over, and a list is read at most this far.
constexpr std::size_t kMaxAdtlLists = 16;
constexpr std::size_t kMaxAdtlBytes = std::size_t{64} << 20;

// A point as read, with what its adtl entries say of it.
struct sMarker {
  std::uint32_t name = 0;
  std::uint32_t position = 0;
  std::uint32_t length = 0;     // from its ltxt; 0 for a point that marks no region
  std::uint32_t order = 0;      // its place in the cue chunk, which settles ties
  std::uint32_t labelList = 0;  // which adtl list holds its label text, where it has one
  std::uint32_t labelBytes = 0;
  std::size_t labelAt = 0;
  unsigned char labelKind = 0;  // 0 none, 1 a note, 2 a labl: a labl wins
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
      if (ReadChunkBody(input_, chunk, kListTypeBytes, type)) {
        failed = true;
        return eWalkOn::kStop;
      }
      if (type.size() == kListTypeBytes && std::memcmp(type.data(), "adtl", 4) == 0)
        adtl.push_back(chunk);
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
      : input_(input), context_(context) {}

  bool Next(sCutListRecord& record) override;

  const sCutListEnd& Ending() const override { return ending_; }

 private:
  bool ReadMarkers();
  bool ReadCuePointsOf(const sChunkSeen& cue);
  bool ReadAdtl(const sChunkSeen& list);
  sMarker* MarkerNamed(std::uint32_t name);
  void GiveMarker(std::size_t index, sCutListRecord& record);
  bool PastAudio(std::uint32_t position) const;
  sExactTime TimeAt(std::uint64_t position, double& seconds) const;

  ByteSource& input_;
  sListContext context_;
  std::vector<sMarker> markers_;
  std::vector<std::vector<unsigned char>> adtlBodies_;  // where the labels' texts are
  bool read_ = false;
  bool regions_ = false;   // some point has a length: only regions give spans
  bool notedCut_ = false;  // a table held fewer entries than it said, or too many
  bool gaveCutNote_ = false;
  std::size_t next_ = 0;    // the next marker to give
  std::int64_t given_ = 0;  // the records given, for their numbers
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
  if (!ReadCuePointsOf(chunks.cue)) return false;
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

// The points the chunk holds: as many as it says, up to what the file holds of it and
// kMaxCuePoints, so that a count or a size the file cannot back allocates nothing.
bool WaveMarkerRecords::ReadCuePointsOf(const sChunkSeen& cue) {
  std::vector<unsigned char> body;
  if (ReadChunkBody(input_, cue, kCueCountBytes + std::size_t{kMaxCuePoints} * kCuePointBytes,
                    body)) {
    ending_.readFailed = true;
    return false;
  }
  bool cut = false;
  const std::vector<sCuePoint> points = ReadCuePoints(body, kMaxCuePoints, cut);
  // A count the chunk's bytes cannot hold is noted too: some points are missing.
  const std::uint64_t said = body.size() >= kCueCountBytes ? ReadLe32(body.data()) : 1;
  notedCut_ = cut || points.size() < said;
  markers_.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    sMarker marker;
    marker.name = points[i].id;
    marker.position = points[i].sampleOffset;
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

// Reads one adtl list: each labl, note and ltxt gives its point a label or a length, at most a
// few entries for each point.
bool WaveMarkerRecords::ReadAdtl(const sChunkSeen& list) {
  std::vector<unsigned char> body;
  if (ReadChunkBody(input_, list, kMaxAdtlBytes, body)) {
    ending_.readFailed = true;
    return false;
  }
  bool cut = false;
  const std::vector<sAdtlEntry> entries = ReadAdtlEntries(body, 4 * markers_.size() + 64, cut);
  if (cut) notedCut_ = true;
  const std::uint32_t listIndex = static_cast<std::uint32_t>(adtlBodies_.size());
  for (const sAdtlEntry& entry : entries) {
    sMarker* marker = MarkerNamed(entry.cueId);
    if (marker == nullptr) continue;
    if (entry.kind == kLabelledTextId) {
      marker->length = entry.sampleLength;
      continue;
    }
    const unsigned char kind = entry.kind == kLabelId ? 2 : entry.kind == kNoteId ? 1 : 0;
    if (kind <= marker->labelKind) continue;
    marker->labelKind = kind;
    marker->labelList = listIndex;
    marker->labelAt = entry.restAt;
    marker->labelBytes =
        static_cast<std::uint32_t>(std::min<std::size_t>(entry.restBytes, kMaxLabelBytes));
  }
  adtlBodies_.push_back(std::move(body));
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
    const char* text =
        reinterpret_cast<const char*>(adtlBodies_[marker.labelList].data()) + marker.labelAt;
    const void* nul = std::memchr(text, '\0', marker.labelBytes);
    const std::size_t size = nul != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                                 : marker.labelBytes;
    record.hasLabel = true;
    AppendLabelText(record.label, text, size);
  }
}

}  // namespace

std::unique_ptr<CutListRecords> ReadWaveMarkerRecords(ByteSource& input,
                                                      const sListContext& context) {
  return std::make_unique<WaveMarkerRecords>(input, context);
}
