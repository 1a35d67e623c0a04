// The pieces of input audio an output of spans holds, worked out by hand for the copy's rule.
#include "splice/audio_pieces.h"

#include <gtest/gtest.h>

#include <vector>

#include "splice/span_rule.h"

namespace {

struct sPiece {
  std::int64_t inputStart, units, outputStart;
  bool operator==(const sPiece& o) const {
    return inputStart == o.inputStart && units == o.units && outputStart == o.outputStart;
  }
};

std::ostream& operator<<(std::ostream& out, const sPiece& p) {
  return out << "{" << p.inputStart << "," << p.units << "," << p.outputStart << "}";
}

// The pieces of spans first up to last (all of them where last is 0).
std::vector<sPiece> PiecesOf(const SpanList& spans, const sWaveFormat& format,
                             std::int64_t audioBytes, std::size_t first = 0, std::size_t last = 0) {
  const sSpanRule rule = SpanRuleOf(format, audioBytes);
  const UnitCorrections none;
  std::vector<sPiece> pieces;
  ForEachAudioPiece(SpanUnits(spans, none, rule), first, last == 0 ? spans.size() : last,
                    [&pieces](const sAudioPiece& p) {
                      pieces.push_back({p.inputStart, p.units, p.outputStart});
                      return true;
                    });
  return pieces;
}

}  // namespace

// 100 frames a second of 4 bytes, 1000 frames of audio.
TEST(ForEachAudioPiece, GivesEachSpansAudioAtItsPlaceInTheOutput) {
  sWaveFormat frames;
  frames.sampleRate = 100;
  frames.blockAlign = 4;
  struct {
    const char* shows;
    SpanList spans;
    std::int64_t audioBytes;
    std::vector<sPiece> pieces;
  } cases[] = {
      {"in order", {{0, 1}, {2, 3}}, 4000, {{0, 100, 0}, {200, 100, 100}}},
      {"out of order", {{5, 5.5}, {1, 1.25}}, 4000, {{500, 50, 0}, {100, 25, 50}}},
      {"a span twice", {{1, 1.5}, {1, 1.5}}, 4000, {{100, 50, 0}, {100, 50, 50}}},
      {"truncated as the copy is", {{0.375, 0.5}}, 4000, {{37, 12, 0}}},
      {"before the audio: its silence comes first", {{-0.5, 0.5}}, 4000, {{0, 50, 50}}},
      {"past the end", {{9.5, 11}, {0, 1}}, 4000, {{950, 50, 0}, {0, 100, 150}}},
      {"wholly outside: silence that still takes its place", {{20, 21}, {0, 1}}, 4000,
       {{0, 100, 100}}},
      {"backwards or empty: nothing, and no place", {{3, 1}, {2, 2}, {0, 0.5}}, 4000,
       {{0, 50, 0}}},
      {"a last frame cut short holds no whole frame", {{9.9, 10.1}}, 4002, {{990, 10, 0}}},
      {"no audio", {{0, 1}}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PiecesOf(c.spans, frames, c.audioBytes), c.pieces) << c.shows;
  }
}

TEST(ForEachAudioPiece, TakesTheSpansOfOneOutputOfSeveral) {
  sWaveFormat frames;
  frames.sampleRate = 100;
  frames.blockAlign = 4;
  // The second and third spans as one output of their own (a file of a split), the first
  // outside the audio so that its place is silence.
  const SpanList spans = {{0, 1}, {-1, 0.5}, {2, 3}, {4, 5}};
  EXPECT_EQ(PiecesOf(spans, frames, 4000, 1, 3), (std::vector<sPiece>{{0, 50, 100}, {200, 100, 150}}));
}

TEST(ForEachAudioPiece, CountsABlockCodecInBlocksAndStopsWhenAsked) {
  sWaveFormat ima;  // 256-byte blocks, 50 a second
  ima.formatTag = 0x11;
  ima.sampleRate = 22050;
  ima.blockAlign = 256;
  ima.byteRate = 12800;
  EXPECT_EQ(PiecesOf({{1, 2}, {0, 0.5}}, ima, 256 * 200), (std::vector<sPiece>{{50, 50, 0}, {0, 25, 50}}));

  int calls = 0;
  const sSpanRule rule = SpanRuleOf(ima, 256 * 200);
  const SpanList spans = {{0, 1}, {1, 2}, {2, 3}};
  const UnitCorrections none;
  ForEachAudioPiece(SpanUnits(spans, none, rule), 0, spans.size(),
                    [&calls](const sAudioPiece&) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}
