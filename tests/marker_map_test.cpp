// Markers and regions carried through an output's pieces, their places and numbers worked out
// by hand; and the bounds on what one output carries.
#include "splice/marker_map.h"

#include <gtest/gtest.h>

#include "metadata_fixtures.h"

namespace {

struct sInput {
  std::vector<sCuePoint> points;
  std::vector<sAdtlEntry> entries;
  std::shared_ptr<const std::vector<unsigned char>> list;
};

sInput InputOf(const Bytes& cue, const Bytes& adtl) {
  sInput input;
  bool truncated = false;
  const std::vector<unsigned char> cueBody(cue.begin() + 8, cue.end());
  input.points = ReadCuePoints(cueBody, 100000, truncated);
  auto list = std::make_shared<std::vector<unsigned char>>(adtl.begin() + 8, adtl.end());
  input.entries = ReadAdtlEntries(*list, 100000, truncated);
  input.list = list;
  return input;
}

struct sPiece {
  std::int64_t inputStart, samples, outputStart;
};

struct sPlaced {
  std::vector<sCueSeen> cue;
  std::vector<std::string> labels;
  std::int64_t count;
  bool leftSomeOut;
};

sPlaced Place(const sInput& input, const std::vector<sPiece>& pieces) {
  const MarkerIndex index(input.points, input.entries, input.list);
  MarkerPlacement placement(index);
  for (const sPiece& p : pieces) placement.AddPiece(p.inputStart, p.samples, p.outputStart);
  const std::vector<unsigned char> cue = placement.CueBody();
  const std::vector<unsigned char> adtl = placement.AdtlBody();
  return {CuePointsIn(Bytes(cue.begin(), cue.end())), AdtlEntriesIn(Bytes(adtl.begin(), adtl.end())),
          placement.Count(), placement.LeftSomeOut()};
}

// Markers at 100 ("ten"), 150, 500 (a note) and 1100 (in the cue chunk's order 10, 40, 20, 50),
// and a region of 300 samples from 1000 ("verse").
const sInput kInput = InputOf(
    CueChunk({{10, 100}, {30, 1000}, {40, 150}, {20, 500}, {50, 1100}}),
    AdtlList(Labl(10, "ten") + Ltxt(30, 300, "verse") + Labl(20, "twenty", "note") +
             Labl(30, "verse label")));

}  // namespace

TEST(MarkerPlacement, PutsEachMarkerAndRegionAtItsPlaceInEveryPieceThatHoldsIt) {
  struct {
    const char* shows;
    std::vector<sPiece> pieces;
    std::vector<sCueSeen> cue;  // new id, dwPosition, dwSampleOffset
    std::vector<std::string> labels;
  } cases[] = {
      {"one piece: markers in output order, renumbered, labels following",
       {{100, 500, 0}},
       {{1, 0, 0}, {2, 50, 50}, {3, 400, 400}},
       {"labl 1 ten", "note 3 twenty"}},
      {"a marker at a piece's end is not in it", {{0, 100, 0}}, {}, {}},
      {"a repeated span repeats its markers",
       {{400, 200, 0}, {400, 200, 1000}},
       {{1, 100, 100}, {2, 1100, 1100}},
       {"note 1 twenty", "note 2 twenty"}},
      {"a region inside a piece keeps its length",
       {{900, 500, 0}},
       {{1, 100, 100}, {2, 200, 200}},
       {"ltxt 1 300 verse", "labl 1 verse label"}},
      {"a region over two pieces is one region in each, clipped",
       {{900, 200, 0}, {1200, 300, 5000}},
       {{1, 100, 100}, {2, 5000, 5000}},
       {"ltxt 1 100 verse", "labl 1 verse label", "ltxt 2 100 verse", "labl 2 verse label"}},
      {"a region clipped at a piece's start comes before a marker there",
       {{1100, 100, 0}},
       {{1, 0, 0}, {2, 0, 0}},
       {"ltxt 1 100 verse", "labl 1 verse label"}},
      {"a region that ends where a piece starts is not in it", {{1300, 100, 0}}, {}, {}},
      {"silence before a piece moves its markers on",
       {{0, 200, 50}},
       {{1, 150, 150}, {2, 200, 200}},
       {"labl 1 ten"}},
  };
  for (const auto& c : cases) {
    const sPlaced placed = Place(kInput, c.pieces);
    EXPECT_EQ(placed.cue, c.cue) << c.shows;
    EXPECT_EQ(placed.labels, c.labels) << c.shows;
    EXPECT_EQ(placed.count, static_cast<std::int64_t>(c.cue.size())) << c.shows;
    EXPECT_FALSE(placed.leftSomeOut) << c.shows;
  }
}

TEST(MarkerPlacement, LeavesOutWhatPassesItsBoundsOrA32BitPlace) {
  const sInput one = InputOf(CueChunk({{1, 5}}), AdtlList(Labl(1, "x")));
  std::vector<sPiece> many;
  for (std::int64_t i = 0; i <= kMaxOutputMarkers; ++i) many.push_back({0, 10, i * 10});
  const sPlaced capped = Place(one, many);
  EXPECT_EQ(capped.count, kMaxOutputMarkers);
  EXPECT_EQ(capped.cue.back().offset, (kMaxOutputMarkers - 1) * 10 + 5);
  EXPECT_EQ(capped.labels.size(), static_cast<std::size_t>(kMaxOutputMarkers));
  EXPECT_TRUE(capped.leftSomeOut);

  const sInput large = InputOf(CueChunk({{1, 5}}), AdtlList(Labl(1, std::string(1000000, 'a'))));
  const sPlaced byLabels = Place(large, std::vector<sPiece>(9, {0, 10, 0}));
  EXPECT_EQ(byLabels.count, 8);  // 8 labels of 1,000,014 bytes fit in 8 MiB, a ninth does not
  EXPECT_TRUE(byLabels.leftSomeOut);

  const sPlaced past32 = Place(one, {{0, 10, std::int64_t{1} << 32}, {0, 10, 0}});
  EXPECT_EQ(past32.cue, (std::vector<sCueSeen>{{1, 5, 5}}));
  EXPECT_TRUE(past32.leftSomeOut);
}

TEST(MarkerPlacement, FindsTheRegionsOfEachPieceAmongManyThatOverlapOrNot) {
  // 2,000 regions one after another and one over all of them: each piece of a few samples lies
  // in the long region and in one short one, and in no other.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> points = {{1, 0}};
  Bytes texts = Ltxt(1, 400000, "all");
  for (std::uint32_t r = 0; r < 2000; ++r) {
    points.push_back({r + 2, r * 100});
    texts += Ltxt(r + 2, 100, "");
  }
  const sInput input = InputOf(CueChunk(points), AdtlList(texts));
  std::vector<sPiece> pieces;
  for (std::int64_t i = 1999; i >= 0; --i) pieces.push_back({i * 100 + 10, 5, (1999 - i) * 5});
  const sPlaced placed = Place(input, pieces);
  ASSERT_EQ(placed.count, 4000);
  EXPECT_EQ(placed.cue[2].offset, 5u);
  EXPECT_EQ(placed.labels[0], "ltxt 1 5 all");
  EXPECT_EQ(placed.labels[3999], "ltxt 4000 5 ");
}
