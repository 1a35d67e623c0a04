// Which bytes to ask the system to read ahead for a batch of spans: their ranges in file order,
// nearby ones joined so that the disk gets a few long requests rather than many short ones, and
// cut into the pieces the system reads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct sByteRange {
  std::int64_t offset;
  std::int64_t count;
};

// Sorts the ranges and joins those that overlap or lie at most gapBytes apart, in place: the
// bytes the batch reads, as disjoint ranges in file order. The gap is dropped to 0 where
// joining would make the ranges cover more than coverBytes, so a batch of spans scattered over
// a large file asks for its own bytes only.
void JoinRanges(std::vector<sByteRange>& ranges, std::int64_t gapBytes, std::int64_t coverBytes);

// Whether every range lies wholly inside one of the joined ranges (disjoint, in file order): a
// batch whose bytes were all asked for already needs no sorting and joining of its own.
bool AllCovered(const std::vector<sByteRange>& ranges, const std::vector<sByteRange>& joined);

// Calls send(offset, count) for each piece, at most pieceBytes long, of the joined ranges that
// the joined ranges of the batch before (earlier: disjoint, in file order) do not cover, in
// file order: what was asked for already is not asked for again.
template <typename Send>
void SendNewPieces(const std::vector<sByteRange>& ranges, const std::vector<sByteRange>& earlier,
                   std::int64_t pieceBytes, Send send) {
  std::size_t next = 0;  // the first earlier range that does not end before the one at hand
  for (const sByteRange& range : ranges) {
    std::int64_t at = range.offset;
    const std::int64_t end = range.offset + range.count;
    while (at < end) {
      while (next < earlier.size() && earlier[next].offset + earlier[next].count <= at) ++next;
      if (next < earlier.size() && earlier[next].offset <= at) {
        at = earlier[next].offset + earlier[next].count;  // covered already: skip past it
        continue;
      }
      const std::int64_t stop = next < earlier.size() ? std::min(end, earlier[next].offset) : end;
      const std::int64_t count = std::min(stop - at, pieceBytes);
      send(at, count);
      at += count;
    }
  }
}
