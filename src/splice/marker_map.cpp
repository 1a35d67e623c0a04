#include "splice/marker_map.h"

#include <limits>

#include "splice/saturating.h"

namespace {

// A cue point's sample fields are 32 bits; an output sample past them cannot be given.
constexpr std::int64_t kLargestCueSample = std::numeric_limits<std::uint32_t>::max();

// fccChunk of a cue point in the audio of the data chunk: "data".
constexpr std::uint32_t kDataChunkId = 0x61746164;

// The length a labelled text gives the point: the first one with a length makes it a region.
std::int64_t RegionLength(const std::vector<sAdtlEntry>& entries,
                          const std::vector<std::size_t>& byCueId, std::uint32_t id) {
  auto at = std::lower_bound(byCueId.begin(), byCueId.end(), id,
                             [&entries](std::size_t e, std::uint32_t key) {
                               return entries[e].cueId < key;
                             });
  for (; at != byCueId.end() && entries[*at].cueId == id; ++at) {
    const sAdtlEntry& entry = entries[*at];
    if (entry.kind == kLabelledTextId && entry.sampleLength > 0) return entry.sampleLength;
  }
  return 0;
}

}  // namespace

MarkerIndex::MarkerIndex(const std::vector<sCuePoint>& points, std::vector<sAdtlEntry> entries,
                         std::shared_ptr<const std::vector<unsigned char>> listBody)
    : points_(points), entries_(std::move(entries)), listBody_(std::move(listBody)) {
  if (!listBody_) listBody_ = std::make_shared<const std::vector<unsigned char>>();
  byCueId_.resize(entries_.size());
  for (std::size_t e = 0; e < entries_.size(); ++e) byCueId_[e] = e;
  std::stable_sort(byCueId_.begin(), byCueId_.end(), [this](std::size_t a, std::size_t b) {
    return entries_[a].cueId < entries_[b].cueId;
  });
  for (std::size_t p = 0; p < points_.size(); ++p) {
    const std::int64_t start = points_[p].sampleOffset;
    const std::int64_t length = RegionLength(entries_, byCueId_, points_[p].id);
    (length > 0 ? regions_ : markers_).push_back({start, start + (length > 0 ? length : 1), p});
  }
  const auto byStart = [](const sSpan& a, const sSpan& b) {
    return a.start != b.start ? a.start < b.start : a.point < b.point;
  };
  std::sort(markers_.begin(), markers_.end(), byStart);
  std::sort(regions_.begin(), regions_.end(), byStart);
  // A tree of the latest end under each node, so that the regions overlapping a piece are found
  // without looking at those that ended before it: a piece costs its own regions, not all.
  leaves_ = 1;
  while (leaves_ < regions_.size()) leaves_ *= 2;
  maxEnd_.assign(2 * leaves_, std::numeric_limits<std::int64_t>::min());
  for (std::size_t r = 0; r < regions_.size(); ++r) maxEnd_[leaves_ + r] = regions_[r].end;
  for (std::size_t node = leaves_ - 1; node >= 1; --node) {
    maxEnd_[node] = std::max(maxEnd_[2 * node], maxEnd_[2 * node + 1]);
  }
}

// Every region below node (covering regions_[low, high)) that starts before `before` and ends
// after `after`.
void MarkerIndex::Collect(std::size_t node, std::size_t low, std::size_t high, std::size_t before,
                          std::int64_t after, std::vector<std::size_t>& hits) const {
  if (low >= before || maxEnd_[node] <= after) return;
  if (high - low == 1) {
    hits.push_back(low);
    return;
  }
  const std::size_t middle = low + (high - low) / 2;
  Collect(2 * node, low, middle, before, after, hits);
  Collect(2 * node + 1, middle, high, before, after, hits);
}

void MarkerIndex::Find(std::int64_t start, std::int64_t end, std::vector<sFound>& found) const {
  const std::size_t first = found.size();
  const auto startsBefore = [](const sSpan& span, std::int64_t at) { return span.start < at; };
  auto marker = std::lower_bound(markers_.begin(), markers_.end(), start, startsBefore);
  for (; marker != markers_.end() && marker->start < end; ++marker) {
    found.push_back({marker->point, marker->start, 0});
  }
  const std::size_t before = static_cast<std::size_t>(
      std::lower_bound(regions_.begin(), regions_.end(), end, startsBefore) - regions_.begin());
  std::vector<std::size_t> hits;
  if (!regions_.empty()) Collect(1, 0, leaves_, before, start, hits);
  for (std::size_t r : hits) {
    const std::int64_t from = std::max(regions_[r].start, start);
    found.push_back({regions_[r].point, from, std::min(regions_[r].end, end) - from});
  }
  std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
            [](const sFound& a, const sFound& b) {
              return a.start != b.start ? a.start < b.start : a.point < b.point;
            });
}

void MarkerPlacement::AddPiece(std::int64_t inputStart, std::int64_t samples,
                               std::int64_t outputStart) {
  if (full_ || samples <= 0) {
    if (full_) leftSomeOut_ = true;
    return;
  }
  found_.clear();
  index_.Find(inputStart, SaturatingAdd(inputStart, samples), found_);
  for (const MarkerIndex::sFound& found : found_) {
    if (!Place(found, SaturatingAdd(outputStart, found.start - inputStart))) return;
  }
}

// Places one marker with its labels; false once the output can take no more.
bool MarkerPlacement::Place(const MarkerIndex::sFound& found, std::int64_t outputSample) {
  if (outputSample > kLargestCueSample || found.length > kLargestCueSample) {
    leftSomeOut_ = true;
    return true;
  }
  std::size_t labelBytes = 0;
  index_.ForEachEntryOf(found.point,
                        [&labelBytes](const sAdtlEntry& entry) { labelBytes += AdtlEntryBytes(entry); });
  if (count_ == kMaxOutputMarkers || labels_.size() + labelBytes > kMaxOutputLabelBytes) {
    full_ = true;
    leftSomeOut_ = true;
    return false;
  }
  const std::uint32_t id = static_cast<std::uint32_t>(++count_);
  const std::uint32_t sample = static_cast<std::uint32_t>(outputSample);
  placed_.push_back({id, sample, kDataChunkId, 0, 0, sample});
  index_.ForEachEntryOf(found.point, [&](const sAdtlEntry& entry) {
    // A region's texts take the length of the part of it this piece holds.
    const std::uint32_t length =
        entry.sampleLength > 0 ? static_cast<std::uint32_t>(found.length) : 0;
    AppendAdtlEntry(entry, index_.ListBody(), id, length, labels_);
  });
  return true;
}

std::vector<unsigned char> MarkerPlacement::CueBody() const {
  std::vector<unsigned char> body;
  AppendCueBody(placed_, body);
  return body;
}
