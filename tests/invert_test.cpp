// The pieces an inverted list keeps, worked out in the span list's own storage.
#include "splice/invert.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace {

// One unit a second and one byte a unit: times are units, 100 of them in the audio.
sSpanRule Rule() {
  sSpanRule rule;
  rule.frames = eFramesRule::kNearest;
  rule.runsForward = true;
  rule.rate = 1;
  rule.unitsPerSecondNumerator = 1;
  rule.unitBytes = 1;
  rule.audioBytes = 100;
  return rule;
}

const double kInf = std::numeric_limits<double>::infinity();

using Pieces = std::vector<std::pair<std::int64_t, std::int64_t>>;  // start, count

Pieces Kept(const std::vector<sCRange>& spans, const sSpanRule& rule = Rule()) {
  SpanList list;
  for (const sCRange& span : spans) list.push_back(span);
  const UnitSpanList pieces = KeptPieces(list, UnitCorrections(), rule);
  EXPECT_TRUE(list.empty()) << "the spans' storage is the pieces' now";
  Pieces kept;
  for (std::size_t i = 0; i < pieces.size(); ++i) kept.push_back({pieces[i].start, pieces[i].count});
  return kept;
}

}  // namespace

TEST(KeptPieces, TheAudioOutsideTheUnionOfTheSpansInTimeOrder) {
  struct {
    const char* shows;
    std::vector<sCRange> spans;
    Pieces kept;
  } cases[] = {
      {"no span keeps the whole audio", {}, {{0, 100}}},
      {"one span in the middle", {{10, 20}}, {{0, 10}, {20, 80}}},
      {"out of order and overlapping", {{50, 60}, {10, 30}, {20, 40}}, {{0, 10}, {40, 10}, {60, 40}}},
      {"touching spans leave nothing between them", {{10, 20}, {20, 30}}, {{0, 10}, {30, 70}}},
      {"one inside another", {{10, 50}, {20, 30}}, {{0, 10}, {50, 50}}},
      {"backwards and empty spans take out nothing", {{30, 20}, {40, 40}}, {{0, 100}}},
      {"before the start and past the end", {{-10, 5}, {90, 200}}, {{5, 85}}},
      {"wholly outside takes out nothing", {{-20, -10}, {100, 150}}, {{0, 100}}},
      {"the whole audio leaves nothing", {{0, 100}}, {}},
      {"a span per unit keeps every other unit", {{1, 2}, {3, 4}, {5, 6}}, {{0, 1}, {2, 1}, {4, 1}, {6, 94}}},
      // A start held at the 64-bit limit no longer says where the span ends with its count.
      {"from -inf", {{-kInf, 10}}, {{10, 90}}},
      {"from before any count reaches", {{-1e300, 30}, {-1e19, 40}}, {{40, 60}}},
      {"from -inf to inf leaves nothing", {{-kInf, kInf}}, {}},
      {"from -inf to before the audio takes out nothing", {{-kInf, -5}}, {{0, 100}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Kept(c.spans), c.kept) << c.shows;
  sSpanRule truncating = Rule();
  truncating.frames = eFramesRule::kTruncate;
  EXPECT_EQ(Kept({{-kInf, 10.5}, {-1e300, 20.7}}, truncating), (Pieces{{20, 80}}))
      << "by the truncating rule too";
}

TEST(KeptPieces, WholeBlocksOfABlockCodecAndOnlyWholeUnitsOfTheAudio) {
  sSpanRule blocks = Rule();
  blocks.blockCodec = true;
  blocks.rate = 512;  // byteRate: two blocks of 256 bytes a second
  blocks.blockBytes = 256;
  blocks.unitsPerSecondNumerator = 512;
  blocks.unitsPerSecondDenominator = 256;
  blocks.unitBytes = 256;
  blocks.audioBytes = 256 * 10 + 100;  // ten whole blocks and part of one
  EXPECT_EQ(Kept({{1, 2}, {3.2, 4}}, blocks), (Pieces{{0, 2}, {4, 2}, {8, 2}}));
}

TEST(KeptPieces, AListOfManyBlocksIsSortedWhereItIs) {
  // Every other unit taken out, the spans given from the last to the first, over three blocks
  // of the list's storage.
  const std::size_t count = 3 * SpanList::kBlockSpans;
  SpanList list;
  for (std::size_t i = count; i-- > 0;) {
    list.push_back({static_cast<double>(2 * i), static_cast<double>(2 * i + 1)});
  }
  sSpanRule rule = Rule();
  rule.audioBytes = static_cast<std::int64_t>(2 * count);
  const UnitSpanList pieces = KeptPieces(list, UnitCorrections(), rule);
  ASSERT_EQ(pieces.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(pieces[i], (sUnitSpan{static_cast<std::int64_t>(2 * i + 1), 1})) << i;
  }
}
