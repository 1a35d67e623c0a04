// --frames: how the times of a cut list become frames, end to end; each output's audio is the
// input's bytes at the frames the rule names, worked out by hand in the table.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// 48 kHz mono 16-bit: frame f is bytes 2f and 2f + 1.
sFixtureFormat Format48k() {
  sFixtureFormat format;
  format.channels = 1;
  format.sampleRate = 48000;
  format.byteRate = 96000;
  format.blockAlign = 2;
  return format;
}

}  // namespace

TEST(Frames, EachRuleCutsTheFramesItNames) {
  const Bytes audio = CountingBytes(192000);
  struct {
    const char* shows;
    const char* options;
    const char* cutList;
    std::vector<std::pair<int, int>> frames;  // first frame and count of each span
  } cases[] = {
      {"truncation lands a frame early on times a double holds a hair below", "",
       "1.1,1.3\n0.29,0.3\n", {{52800, 9599}, {13919, 480}}},
      {"--frames=truncate is the default for a .ktl list", "--frames=truncate",
       "1.1,1.3\n0.29,0.3\n", {{52800, 9599}, {13919, 480}}},
      {"nearest puts times on their frames", "--frames=nearest", "1.1,1.3\n0.29,0.3\n",
       {{52800, 9600}, {13920, 480}}},
      {"spans that meet meet in the audio", "--frames=nearest", "0,0.1\n0.1,0.29\n0.29,0.3\n",
       {{0, 4800}, {4800, 9120}, {13920, 480}}},
      {"colon times and a half frame going up", "--frames=nearest",
       "0:00.1,0:00.2\n0.0000104166666666667,0.00003125\n", {{4800, 4800}, {1, 1}}},
      {"a backwards span is empty", "--frames=nearest", "0.2,0.1\n", {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", MakeWave(Format48k(), audio));
    WriteFileBytes(dir / "song.ktl", c.cutList);
    const sRunResult r = RunKutsel(dir, std::string("-y ") + c.options + " song.wav");
    EXPECT_EQ(r.exitCode, 0) << c.shows << "\n" << r.err;
    Bytes expected;
    for (const auto& span : c.frames) {
      expected += audio.substr(static_cast<std::size_t>(span.first) * 2,
                               static_cast<std::size_t>(span.second) * 2);
    }
    const Bytes written = ReadFileBytes(dir / "song_kt.wav");
    EXPECT_EQ(written.substr(44), expected) << c.shows;
    EXPECT_EQ(Le32At(written, 40), expected.size()) << c.shows;
  }
}

TEST(Frames, AnUnknownRuleIsASlipOnTheCommandLine) {
  TempDir dir;
  WriteFileBytes(dir / "song.wav", MakeWave(Format48k(), CountingBytes(960)));
  WriteFileBytes(dir / "song.ktl", "0,0.001\n");
  const sRunResult r = RunKutsel(dir, "-y --frames=round song.wav");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kutsel: " + Sjis("オプションの値が不明です: ") + "--frames=round" +
                       Sjis("（kutsel --help で使い方を表示します）") + "\n");
  EXPECT_FALSE(PathExists(dir / "song_kt.wav"));
}
