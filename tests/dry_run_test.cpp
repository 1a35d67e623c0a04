#include "splice/dry_run.h"

#include <gtest/gtest.h>

#include "splice/wave_header.h"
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

// Runs the dry run's report over a WAVE file made from the fixture and the cut list.
struct sReport {
  Bytes out;
  StageResult ending;
  bool noted = false;
};

sReport Report(const sFixtureFormat& format, const Bytes& audio, const Bytes& cutList) {
  TempDir dir;
  WriteFileBytes(dir / "take.wav", MakeWave(format, audio));
  WriteFileBytes(dir / "take.ktl", cutList);
  sSpliceJob job;
  job.cutListName = dir / "take.ktl";
  job.input = OpenRegularFileForReading(dir / "take.wav");
  sReport report;
  if (!job.input) {
    ADD_FAILURE() << "the fixture does not open";
    return report;
  }
  FileBytes bytes(job.input.get());
  if (ReadWaveHeader(bytes, {}, job.format, job.layout)) {
    ADD_FAILURE() << "the fixture does not read";
    return report;
  }
  testing::internal::CaptureStdout();
  report.ending = ReportCutList(job, report.noted);
  report.out = testing::internal::GetCapturedStdout();
  return report;
}

}  // namespace

TEST(ReportCutList, CountsBlockCodecsInBlocksAtTheirByteRate) {
  sFixtureFormat adpcm;
  adpcm.formatTag = 0x11;  // IMA ADPCM: 256-byte blocks, two a second at this byteRate
  adpcm.channels = 1;
  adpcm.sampleRate = 8000;
  adpcm.byteRate = 512;
  adpcm.blockAlign = 256;
  adpcm.bitsPerSample = 4;
  const sReport report = Report(adpcm, CountingBytes(2048), "1,2.5\n3.5,5\n");
  EXPECT_CONSOLE_EQ(report.out,
                    Lines({"cFrom = 1", "cTo = 2.5", "cFrom = 3.5", "cTo = 5"}) +
                        Line("1行目：開始 2ブロック（1秒）、長さ 3ブロック（1.5秒）") +
                        Line("2行目：開始 7ブロック（3.5秒）、長さ 3ブロック（1.5秒）") +
                        Line("  ※一部が音声の外にあり、そこは無音になります。") +
                        Line("出力：3秒、1580バイト"));
  EXPECT_FALSE(report.ending.has_value());
  EXPECT_TRUE(report.noted);
}

TEST(ReportCutList, TheAudioEndsWhereTheDeclaredDataSizeSays) {
  sFixtureFormat format;  // 100 Hz, 4-byte frames
  format.dataSizeFromAudio = false;
  format.dataSize = 400;  // one second declared, two in the file
  const sReport report = Report(format, CountingBytes(800), "0,1\n1,2\n");
  EXPECT_CONSOLE_EQ(report.out,
                    Lines({"cFrom = 0", "cTo = 1", "cFrom = 1", "cTo = 2"}) +
                        Line("1行目：開始 0フレーム（0秒）、長さ 100フレーム（1秒）") +
                        Line("2行目：開始 100フレーム（1秒）、長さ 100フレーム（1秒）") +
                        Line("  ※音声の外にあり、無音になります。") + Line("出力：2秒、844バイト"));
  EXPECT_TRUE(report.noted);
}

TEST(ReportCutList, ACutListThatCannotBeReadEndsTheRunBeforeTheEcho) {
  sSpliceJob job;
  job.cutListName = "/nonexistent/take.ktl";
  bool noted = false;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReportCutList(job, noted), kMsgKtlOpenFailed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(noted);
}
