#include "splice/dry_run.h"

#include <gtest/gtest.h>

#include "captured_report.h"
#include "splice/splice_job.h"
#include "test_support.h"

TEST(FormatCutSeconds, ShowsUpToSixDecimalsWithoutTrailingZeros) {
  struct {
    double seconds;
    const char* shown;
  } cases[] = {
      {0, "0"},
      {3, "3"},
      {0.62, "0.62"},
      {4.5, "4.5"},
      {-1, "-1"},
      {1.0 / 3, "0.333333"},
      {2.0 / 3, "0.666667"},
      {1e-7, "0"},
      {-1e-7, "0"},
      {20000001, "20000001"},
      {1e15 + 0.5, "1000000000000000.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCutSeconds(c.seconds), c.shown) << c.shown;
}

namespace {

using Texts = std::vector<std::string>;

// A dry run over a WAVE file made from the fixture and the cut list.
struct sDryRun {
  Texts lines;
  int code = -1;
};

sDryRun DryRun(const sFixtureFormat& format, const Bytes& audio, const Bytes& cutList) {
  TempDir dir;
  WriteFileBytes(dir / "take.wav", MakeWave(format, audio));
  WriteFileBytes(dir / "take.ktl", cutList);
  sRunOptions options;
  options.dryRun = true;
  CapturedReport report;
  sDryRun run;
  run.code = RunSpliceJob(dir / "take", options, report);
  run.lines = report.lines;
  EXPECT_FALSE(PathExists(dir / "take_kt.wav")) << "a dry run writes nothing";
  return run;
}

}  // namespace

TEST(DryRun, CountsBlockCodecsInBlocksAtTheirByteRate) {
  sFixtureFormat adpcm;
  adpcm.formatTag = 0x11;  // IMA ADPCM: 256-byte blocks, two a second at this byteRate
  adpcm.channels = 1;
  adpcm.sampleRate = 8000;
  adpcm.byteRate = 512;
  adpcm.blockAlign = 256;
  adpcm.bitsPerSample = 4;
  const sDryRun run = DryRun(adpcm, CountingBytes(2048), "1,2.5\n3.5,5\n");
  EXPECT_EQ(run.lines, (Texts{"cFrom = 1", "cTo = 2.5", "cFrom = 3.5", "cTo = 5",
                              "1行目：開始 2ブロック（1秒）、長さ 3ブロック（1.5秒）",
                              "2行目：開始 7ブロック（3.5秒）、長さ 3ブロック（1.5秒）",
                              "  ※一部が音声の外にあり、そこは無音になります。",
                              "出力：3秒、1580バイト"}));
  EXPECT_EQ(run.code, kResultNoted);
}

TEST(DryRun, TheAudioEndsWhereTheDeclaredDataSizeSays) {
  sFixtureFormat format;  // 100 Hz, 4-byte frames
  format.dataSizeFromAudio = false;
  format.dataSize = 400;  // one second declared, two in the file
  const sDryRun run = DryRun(format, CountingBytes(800), "0,1\n1,2\n");
  EXPECT_EQ(run.lines, (Texts{"cFrom = 0", "cTo = 1", "cFrom = 1", "cTo = 2",
                              "1行目：開始 0フレーム（0秒）、長さ 100フレーム（1秒）",
                              "2行目：開始 100フレーム（1秒）、長さ 100フレーム（1秒）",
                              "  ※音声の外にあり、無音になります。", "出力：2秒、844バイト"}));
  EXPECT_EQ(run.code, kResultNoted);
}

TEST(DryRun, ACutListThatCannotBeReadEndsTheRunBeforeTheEcho) {
  sFixtureFormat format;
  TempDir dir;
  WriteFileBytes(dir / "take.wav", MakeWave(format, CountingBytes(400)));
  struct {
    const char* makeCutList;  // a shell command run in the folder; none for a missing list
    const char* shows;
  } cases[] = {
      {nullptr, "no cut list"},
      {"mkfifo take.ktl", "a FIFO, which no one writes: refused, not waited on"},
      {"mkdir take.ktl", "a folder"},
  };
  for (const auto& c : cases) {
    RunShell("rm -rf '" + dir.path() + "/take.ktl'");
    if (c.makeCutList != nullptr &&
        RunShell("cd '" + dir.path() + "' && " + c.makeCutList) != 0) {
      continue;  // a system without the command (Windows) has no such file either
    }
    for (const bool dryRun : {true, false}) {
      sRunOptions options;
      options.dryRun = dryRun;
      CapturedReport report;
      EXPECT_EQ(RunSpliceJob(dir / "take", options, report), kResultFileFailure) << c.shows;
      EXPECT_EQ(report.lines, Texts{"ktlファイルが開けませんでした。"}) << c.shows;
    }
  }
}
