/*
 * Checks the arithmetic that decides which bytes to read ahead, on plain ranges and without a
 * file. A batch's ranges are first sorted and joined by JoinRanges; SendNewPieces then cuts them
 * into pieces, leaving out what the earlier batch covered, and AllCovered tells whether ranges lie
 * inside a joined list. Tables fix the edge cases, and a run over random batches checks the first
 * two together against byte-by-byte maps. The earlier list given to SendNewPieces there is the
 * previous batch after joining, so the order of the steps matters.
 */
#include "splice/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// Found by argument-dependent lookup from inside the standard library and GoogleTest, so at the
// type's own (global) scope; static keeps them to this file.
static bool operator==(const sByteRange& a, const sByteRange& b) {
  return a.offset == b.offset && a.count == b.count;
}

static std::ostream& operator<<(std::ostream& out, const sByteRange& range) {
  return out << '[' << range.offset << ", +" << range.count << ')';
}

namespace {

// Collects the callback's calls in the order they are made, so a comparison with a list checks
// order as well as content.
std::vector<sByteRange> Pieces(const std::vector<sByteRange>& ranges,
                               const std::vector<sByteRange>& earlier, std::int64_t pieceBytes) {
  std::vector<sByteRange> pieces;
  SendNewPieces(ranges, earlier, pieceBytes, [&pieces](std::int64_t offset, std::int64_t count) {
    pieces.push_back({offset, count});
  });
  return pieces;
}

}  // namespace

TEST(JoinRanges, SortsAndJoinsRangesThatOverlapOrLieClose) {
  // The last two cases differ only in cover. Joining every near range gives 0 to 110, which is 110
  // bytes: over a limit of 100, so only {5, 3} disappears into {0, 10}, but exactly at a limit of
  // 110, so all become one range.
  struct {
    const char* shows;
    std::vector<sByteRange> ranges;
    std::int64_t gap, cover;
    std::vector<sByteRange> joined;
  } cases[] = {
      {"nothing", {}, 10, 1000, {}},
      {"out of order, far apart", {{500, 10}, {0, 10}}, 10, 1000, {{0, 10}, {500, 10}}},
      {"overlapping and repeated", {{20, 10}, {0, 25}, {20, 10}}, 0, 1000, {{0, 30}}},
      {"one inside another", {{0, 100}, {10, 5}}, 0, 1000, {{0, 100}}},
      {"touching", {{10, 10}, {0, 10}}, 0, 1000, {{0, 20}}},
      {"a gap of exactly the limit is read", {{0, 10}, {20, 10}}, 10, 1000, {{0, 30}}},
      {"a gap one past it is not", {{0, 10}, {21, 10}}, 10, 1000, {{0, 10}, {21, 10}}},
      {"joining past the cover limit joins only what overlaps",
       {{0, 10}, {15, 10}, {5, 3}, {100, 10}},
       100,
       100,
       {{0, 10}, {15, 10}, {100, 10}}},
      {"within the cover limit everything near is joined",
       {{0, 10}, {15, 10}, {5, 3}, {100, 10}},
       100,
       110,
       {{0, 110}}},
  };
  // Not const, because JoinRanges rewrites the list in place.
  for (auto& c : cases) {
    JoinRanges(c.ranges, c.gap, c.cover);
    EXPECT_EQ(c.ranges, c.joined) << c.shows;
  }
}

TEST(SendNewPieces, CutsRangesIntoPiecesAndLeavesOutWhatWasAskedFor) {
  // The expected pieces are what is left after subtraction. For {0, 100} with {-5, 10} and {90,
  // 50} asked for earlier, bytes up to 5 and from 90 are gone, leaving {5, 85}. An earlier {5, 40}
  // ends at 45, so it swallows {20, 10} whole and trims the ranges on both sides.
  struct {
    const char* shows;
    std::vector<sByteRange> ranges, earlier;
    std::int64_t pieceBytes;
    std::vector<sByteRange> pieces;
  } cases[] = {
      {"a range shorter than a piece", {{5, 10}}, {}, 100, {{5, 10}}},
      {"a long range in pieces, the last one short",
       {{0, 250}},
       {},
       100,
       {{0, 100}, {100, 100}, {200, 50}}},
      {"all asked for already", {{10, 20}}, {{0, 100}}, 100, {}},
      {"the middle asked for already", {{0, 100}}, {{40, 20}}, 1000, {{0, 40}, {60, 40}}},
      {"both ends asked for already", {{0, 100}}, {{-5, 10}, {90, 50}}, 1000, {{5, 85}}},
      {"one earlier range over several new ones",
       {{0, 10}, {20, 10}, {40, 10}},
       {{5, 40}},
       1000,
       {{0, 5}, {45, 5}}},
      {"earlier ranges before and after only",
       {{100, 50}},
       {{0, 10}, {500, 10}},
       30,
       {{100, 30}, {130, 20}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pieces(c.ranges, c.earlier, c.pieceBytes), c.pieces) << c.shows;
  }
}

// Over random batches, the pieces are exactly the joined bytes the batch before did not cover:
// in file order, none longer than a piece, none overlapping.
TEST(SendNewPieces, AsksForEveryNewByteOnceOverRandomBatches) {
  // The fixed seed gives the same batches on every run, so a failing batch number can be
  // reproduced.
  std::mt19937_64 random(20261224);
  std::vector<sByteRange> earlier;
  for (int batch = 0; batch < 200; ++batch) {
    std::vector<sByteRange> ranges;
    // From 0 to 59 ranges, so empty batches occur too.
    for (int i = static_cast<int>(random() % 60); i > 0; --i) {
      ranges.push_back({static_cast<std::int64_t>(random() % 5000),
                        1 + static_cast<std::int64_t>(random() % 200)});
    }
    // The highest offset is 4999 and the longest range 200 bytes, so no range ends past 5199 and
    // 5300 entries hold every index.
    std::vector<bool> wanted(5300, false);
    for (const sByteRange& range : ranges) {
      for (std::int64_t at = range.offset; at < range.offset + range.count; ++at) wanted[at] = true;
    }
    // The cover limit is far above 5300 bytes, so only the gap, 0 to 49, decides what is joined
    // here.
    JoinRanges(ranges, static_cast<std::int64_t>(random() % 50), 1 << 20);
    std::vector<bool> asked(5300, false);
    for (const sByteRange& range : earlier) {
      for (std::int64_t at = range.offset; at < range.offset + range.count; ++at) asked[at] = true;
    }
    std::vector<bool> sent(5300, false);
    // Below every offset, so a first piece at 0 passes.
    std::int64_t previousEnd = -1;
    const std::int64_t pieceBytes = 1 + static_cast<std::int64_t>(random() % 300);
    for (const sByteRange& piece : Pieces(ranges, earlier, pieceBytes)) {
      ASSERT_GT(piece.count, 0);
      ASSERT_LE(piece.count, pieceBytes);
      ASSERT_GE(piece.offset, previousEnd) << "in file order, no overlap";
      previousEnd = piece.offset + piece.count;
      for (std::int64_t at = piece.offset; at < previousEnd; ++at) {
        ASSERT_FALSE(asked[at]) << at << " was asked for by the batch before";
        sent[at] = true;
      }
    }
    for (std::size_t at = 0; at < wanted.size(); ++at) {
      // Checked one way only: joining across gaps also sends bytes that no range wanted.
      if (wanted[at]) {
        ASSERT_TRUE(sent[at] || asked[at]) << at << " of batch " << batch;
      }
    }
    // Kept in joined form, as SendNewPieces gets it next time; older batches are forgotten, so
    // their bytes may be sent again.
    earlier = ranges;
  }
}

TEST(AllCovered, TellsWhetherEachRangeLiesInsideOneJoinedRange) {
  // Sorted, with a gap from 200 to 300; a range that spans the gap fails even though both its ends
  // are covered.
  const std::vector<sByteRange> joined = {{100, 100}, {300, 50}};
  struct {
    const char* shows;
    std::vector<sByteRange> ranges;
    bool covered;
  } cases[] = {
      {"nothing to cover", {}, true},
      {"inside, in any order", {{320, 30}, {100, 1}, {150, 50}}, true},
      {"each end exactly", {{100, 100}, {300, 50}}, true},
      {"before the first", {{99, 2}}, false},
      {"one byte past a range's end", {{150, 51}}, false},
      {"across the gap between two", {{190, 120}}, false},
      {"in the gap", {{250, 10}}, false},
      {"past the last", {{350, 1}}, false},
      {"one of several outside", {{100, 10}, {360, 5}, {300, 10}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AllCovered(c.ranges, joined), c.covered) << c.shows;
  EXPECT_FALSE(AllCovered({{0, 1}}, {})) << "nothing asked for yet";
}
