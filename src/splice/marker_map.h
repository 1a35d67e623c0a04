// The input's markers and regions (its cue points, with the lengths and labels its adtl list
// gives them) carried to their places in an output made of pieces of the input: the marker at
// each input sample a piece holds appears at that sample's place in the output, once for each
// piece that holds it; a region becomes one region for each piece it overlaps, clipped to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "splice/cue_chunks.h"

// The input's markers, sorted once for the lookups of every piece of every output.
class MarkerIndex {
 public:
  // Indexes the points of the input's cue chunk and the entries of its adtl list (whose body
  // listBody holds their bytes; may be null where there is no list): a point is a region where
  // a labelled text for its id gives a length.
  MarkerIndex(const std::vector<sCuePoint>& points, std::vector<sAdtlEntry> entries,
              std::shared_ptr<const std::vector<unsigned char>> listBody);

  // A marker or region found in a piece: which point it is, and where it lies in the piece.
  struct sFound {
    std::size_t point;    // its index among the points, in the cue chunk's order
    std::int64_t start;   // its first sample in the input, clipped to the piece
    std::int64_t length;  // its samples in the piece; 0 for a marker
  };

  // The markers at input samples start <= p < end and the regions that overlap that range, in
  // the order the output shows them: by their clipped start, then by their order in the cue
  // chunk. Appends them to found.
  void Find(std::int64_t start, std::int64_t end, std::vector<sFound>& found) const;

  // The input's cue points, in the cue chunk's order.
  const std::vector<sCuePoint>& Points() const { return points_; }

  // The adtl entries that name the point, in the list's order, and the list's body they are in.
  template <typename Visit>
  void ForEachEntryOf(std::size_t point, Visit visit) const {
    const std::uint32_t id = points_[point].id;
    auto at = std::lower_bound(byCueId_.begin(), byCueId_.end(), id,
                               [this](std::size_t e, std::uint32_t key) {
                                 return entries_[e].cueId < key;
                               });
    for (; at != byCueId_.end() && entries_[*at].cueId == id; ++at) visit(entries_[*at]);
  }
  const std::vector<unsigned char>& ListBody() const { return *listBody_; }

 private:
  struct sSpan {
    std::int64_t start;
    std::int64_t end;  // past the last sample; start + 1 for a marker
    std::size_t point;
  };

  void Collect(std::size_t node, std::size_t low, std::size_t high, std::size_t before,
               std::int64_t after, std::vector<std::size_t>& hits) const;

  std::vector<sCuePoint> points_;
  std::vector<sAdtlEntry> entries_;
  std::vector<std::size_t> byCueId_;  // entries_ indices sorted by cue id, then list order
  std::shared_ptr<const std::vector<unsigned char>> listBody_;
  std::vector<sSpan> markers_;        // sorted by start, then point
  std::vector<sSpan> regions_;        // sorted by start, then point
  std::vector<std::int64_t> maxEnd_;  // a tree over regions_: each node the latest end below it
  std::size_t leaves_ = 0;
};

// Most markers and labels one output carries; past either the rest are left out, so that a
// list repeating a span full of markers a million times gives a header of bounded size.
constexpr std::int64_t kMaxOutputMarkers = 65536;
constexpr std::size_t kMaxOutputLabelBytes = std::size_t{8} << 20;

// The markers of one output, placed piece by piece.
class MarkerPlacement {
 public:
  explicit MarkerPlacement(const MarkerIndex& index) : index_(index) {}

  // Places the markers and regions of the input samples from inputStart for samples, which the
  // output holds from outputStart on; pieces come in output order. Markers are numbered from 1
  // in that order, and each one's labels follow it with its new number.
  void AddPiece(std::int64_t inputStart, std::int64_t samples, std::int64_t outputStart);

  // How many markers the output holds.
  std::int64_t Count() const { return count_; }

  // True where markers were left out: past kMaxOutputMarkers or kMaxOutputLabelBytes, or at an
  // output sample past what a cue point's 32 bits can give.
  bool LeftSomeOut() const { return leftSomeOut_; }

  // The cue chunk's body of the placed markers.
  std::vector<unsigned char> CueBody() const;

  // The adtl list's body (its type first) of their labels; only the type where none has one.
  const std::vector<unsigned char>& AdtlBody() const { return labels_; }

  // True once the output can take no more markers.
  bool Full() const { return full_; }

  // True where some placed marker has a label.
  bool HasLabels() const { return labels_.size() > kListTypeBytes; }

 private:
  bool Place(const MarkerIndex::sFound& found, std::int64_t outputSample);

  const MarkerIndex& index_;
  std::vector<sCuePoint> placed_;
  std::vector<unsigned char> labels_ = {'a', 'd', 't', 'l'};
  std::vector<MarkerIndex::sFound> found_;
  std::int64_t count_ = 0;
  bool leftSomeOut_ = false;
  bool full_ = false;
};
