/*
 * Reduces a batch's byte ranges to disjoint ones in file order, and tests whether such a list
 * already holds another batch. JoinRanges measures what joining would cover before it merges in
 * place. AllCovered needs that sorted, disjoint form for its binary search.
 */
#include "splice/read_ahead.h"

#include <algorithm>

// The bytes the ranges cover once joined across gaps of at most gapBytes.
static std::int64_t CoveredBytes(const std::vector<sByteRange>& sorted, std::int64_t gapBytes) {
  std::int64_t covered = 0;
  std::int64_t runStart = 0;
  std::int64_t runEnd = -1;
  for (const sByteRange& range : sorted) {
    // A runEnd of -1 means no run is open yet. With a gap of 10, 0-100 and 105-120 count as 120
    // bytes, not 115.
    if (runEnd >= 0 && range.offset <= runEnd + gapBytes) {
      runEnd = std::max(runEnd, range.offset + range.count);
      continue;
    }
    if (runEnd >= 0) covered += runEnd - runStart;
    runStart = range.offset;
    runEnd = range.offset + range.count;
  }
  return runEnd >= 0 ? covered + (runEnd - runStart) : 0;
}

void JoinRanges(std::vector<sByteRange>& ranges, std::int64_t gapBytes, std::int64_t coverBytes) {
  std::sort(ranges.begin(), ranges.end(),
            [](const sByteRange& a, const sByteRange& b) { return a.offset < b.offset; });
  // Even at gap 0, overlapping or touching ranges join, so the result stays disjoint but may still
  // exceed coverBytes.
  if (CoveredBytes(ranges, gapBytes) > coverBytes) gapBytes = 0;
  std::size_t joined = 0;
  for (const sByteRange& range : ranges) {
    if (joined > 0) {
      sByteRange& last = ranges[joined - 1];
      const std::int64_t lastEnd = last.offset + last.count;
      if (range.offset <= lastEnd + gapBytes) {
        last.count = std::max(lastEnd, range.offset + range.count) - last.offset;
        continue;
      }
    }
    // joined never passes the range being read, so no unread range is overwritten.
    ranges[joined++] = range;
  }
  ranges.resize(joined);
}

bool AllCovered(const std::vector<sByteRange>& ranges, const std::vector<sByteRange>& joined) {
  return std::all_of(ranges.begin(), ranges.end(), [&joined](const sByteRange& range) {
    // The last joined range that starts at or before this one is the only one that can hold it.
    const auto after = std::upper_bound(
        joined.begin(), joined.end(), range.offset,
        [](std::int64_t offset, const sByteRange& candidate) { return offset < candidate.offset; });
    if (after == joined.begin()) return false;
    const sByteRange& holder = *(after - 1);
    return range.offset + range.count <= holder.offset + holder.count;
  });
}
