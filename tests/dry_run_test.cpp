#include "splice/dry_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "captured_report.h"
#include "platform/terminal.h"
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

// printf's %.6f with its trailing zeros and point dropped and no minus on a zero: what the dry
// run has always shown.
std::string PrintfSixDecimals(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  std::string shown = text;
  if (shown.find('.') == std::string::npos) return shown;
  shown.erase(shown.find_last_not_of('0') + 1);
  if (shown.back() == '.') shown.pop_back();
  return shown == "-0" ? "0" : shown;
}

}  // namespace

// The fast way to the same text must agree with printf everywhere, ties and values a hair off
// them included.
TEST(FormatCutSeconds, ShowsWhatPrintfShowsOverASweep) {
  std::mt19937_64 random(20270101);
  std::vector<double> values = {1.0 / 128, 3.0 / 128, -5.0 / 128, 0.0000005, 0.0000015, 2.5e-7,
                                999999999.9999995, -999999999.9999995, 1e9, -1e9, 0.1, 0.7,
                                123.0000005, std::nan(""), INFINITY, -INFINITY, -0.0};
  for (int i = 0; i < 300000; ++i) {
    const int kind = static_cast<int>(random() % 4);
    double value = 0;
    if (kind == 0) {
      std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    } else if (kind == 1) {
      value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000000000) - 1000000000000) / 1024.0;
    } else if (kind == 2) {
      value = (static_cast<double>(random() % 100000000) + 0.5) / 1e6;  // near a tie
      value = std::nextafter(value, random() % 2 ? INFINITY : -INFINITY);
    } else {
      value = static_cast<double>(random() % 100000) / static_cast<double>(1 + random() % 48000);
    }
    values.push_back(value);
  }
  for (const double value : values) {
    ASSERT_EQ(FormatCutSeconds(value), PrintfSixDecimals(value)) << std::hexfloat << value;
  }
}

// The seconds of a count of bytes are worked out in whole numbers where that is certain: they
// must be printf's text of the double quotient, at rates of frames and of block codecs, near
// ties and past the whole-number range, negative and zero.
TEST(FormatSecondsOf, ShowsWhatPrintfShowsOfTheQuotient) {
  std::mt19937_64 random(20270102);
  const std::int64_t rates[] = {176400, 88200, 32000,   288000,     192000, 512,       1,
                                3,      7,     1411200, 4294967295, 384000, 44100 * 6, 96000 * 8};
  for (const double power : {1e3, 1e6, 1e9, 1e12, 9e18}) {
    for (int i = 0; i < 40000; ++i) {
      const std::int64_t rate = rates[random() % std::size(rates)];
      std::int64_t bytes =
          static_cast<std::int64_t>(static_cast<double>(random() % 1000000) / 1e6 * power);
      if (i % 3 == 0) {
        // A half-millionth of a second away, give or take a few bytes: near a tie.
        const std::int64_t half = static_cast<std::int64_t>(
            (static_cast<double>(random() % 100000000) + 0.5) * static_cast<double>(rate) / 1e6);
        bytes = half + static_cast<std::int64_t>(random() % 5) - 2;
      }
      if (i % 2 == 1) bytes = -bytes;
      ASSERT_EQ(FormatSecondsOf(bytes, rate),
                PrintfSixDecimals(static_cast<double>(bytes) / static_cast<double>(rate)))
          << bytes << " at " << rate;
    }
  }
  EXPECT_EQ(FormatSecondsOf(0, 176400), "0");
  EXPECT_EQ(FormatSecondsOf(176400, 0), "0") << "no rate, no seconds";
  EXPECT_EQ(FormatSecondsOf(-1, 176400), "-0.000006");
  EXPECT_EQ(FormatSecondsOf(INT64_MAX, 1), PrintfSixDecimals(static_cast<double>(INT64_MAX)));
  EXPECT_EQ(FormatSecondsOf(INT64_MIN, 1), PrintfSixDecimals(static_cast<double>(INT64_MIN)));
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
  EXPECT_EQ(run.lines,
            (Texts{"cFrom = 1", "cTo = 2.5", "cFrom = 3.5", "cTo = 5",
                   "--frames=truncate", "1行目：開始 2ブロック（1秒）、長さ 3ブロック（1.5秒）",
                   "2行目：開始 7ブロック（3.5秒）、長さ 3ブロック（1.5秒）",
                   "  ※一部が音声の外にあり、そこは無音になります。", "出力：3秒、1580バイト"}));
  EXPECT_EQ(run.code, kResultNoted);
}

TEST(DryRun, TheAudioEndsWhereTheDeclaredDataSizeSays) {
  sFixtureFormat format;  // 100 Hz, 4-byte frames
  format.dataSizeFromAudio = false;
  format.dataSize = 400;  // one second declared, two in the file
  const sDryRun run = DryRun(format, CountingBytes(800), "0,1\n1,2\n");
  EXPECT_EQ(run.lines, (Texts{"cFrom = 0", "cTo = 1", "cFrom = 1", "cTo = 2", "--frames=truncate",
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
    if (c.makeCutList != nullptr && RunShell("cd '" + dir.path() + "' && " + c.makeCutList) != 0) {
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

TEST(DryRun, ShowsALabelLinesLabelAndNotesWhatAudacityWroteBesideIt) {
  const sDryRun run = DryRun(sFixtureFormat(), CountingBytes(800),
                             "0.500000\t1.250000\tintro, take 2\n"
                             "1.000000\t1.000000\tmark \xE2\x99\xAA\x01\xC2\x9B\n"
                             "\\\t100.000000\t2000.000000\n");
  EXPECT_EQ(
      run.lines,
      (Texts{"cFrom = 0.5", "cTo = 1.25", "cFrom = 1", "cTo = 1", "--frames=truncate",
             "1行目：開始 50フレーム（0.5秒）、長さ 75フレーム（0.75秒）、ラベル「intro, take 2」",
             "2行目：開始 100フレーム（1秒）、長さ 0フレーム（0秒）、ラベル「mark ♪??」",
             "  ※Audacityの点ラベルで、長さがありません。",
             "  ※次の行のAudacityの周波数は読み飛ばしました。", "出力：0.75秒、344バイト"}));
  EXPECT_EQ(run.code, kResultNoted);
  EXPECT_EQ(DryRun(sFixtureFormat(), CountingBytes(800), "0.5\t1.25\tintro\n").code, kResultWritten)
      << "a clean label file has nothing to note";
}

TEST(DryRun, NotesAnOutputWithoutASpanOrWithoutAudioAsARunDoes) {
  // So that its status says what --strict would do with the same list.
  const sDryRun empty = DryRun(sFixtureFormat(), CountingBytes(800), "\n");
  EXPECT_EQ(empty.lines,
            (Texts{"--frames=truncate", "出力：0秒、44バイト", "  ※区間がひとつもありません。"}));
  EXPECT_EQ(empty.code, kResultNoted);
  const sDryRun silent = DryRun(sFixtureFormat(), CountingBytes(800), "1,1\n");
  EXPECT_EQ(silent.lines,
            (Texts{"cFrom = 1", "cTo = 1", "--frames=truncate",
                   "1行目：開始 100フレーム（1秒）、長さ 0フレーム（0秒）", "  ※長さのない区間です。",
                   "出力：0秒、44バイト", "  ※出力に音声がありません。"}));
  EXPECT_EQ(silent.code, kResultNoted);
}

namespace {

// A real run over a 2-second song (100 Hz, 4-byte frames) in the folder, whose previous output
// is "previous".
struct sRun {
  Texts lines;
  Texts diagnostics;
  int code = -1;
  Bytes output;  // what stands under the output's name after the run
  std::string cutListName;
  std::string outputName;
};

sRun RealRun(const TempDir& dir, const Bytes& cutList, const sRunOptions& options) {
  WriteFileBytes(dir / "take.wav", MakeWave(sFixtureFormat(), CountingBytes(800)));
  WriteFileBytes(dir / "take.ktl", cutList);
  WriteFileBytes(dir / "take_kt.wav", "previous");
  CapturedReport report;
  sRun run;
  run.code = RunSpliceJob(dir / "take", options, report);
  run.lines = report.lines;
  run.diagnostics = report.diagnostics;
  run.output = ReadFileBytes(dir / "take_kt.wav");
  run.cutListName = TextFromFileName(dir / "take.ktl");
  run.outputName = TextFromFileName(dir / "take_kt.wav");
  return run;
}

const char kFinished[] = "wav切り貼りが終了しました。";

}  // namespace

TEST(RunNotes, ARunPrintsTheDryRunsNotesOnStandardErrorAndStrictStopsIt) {
  struct {
    const char* shows;
    Bytes cutList;
    Texts notes;  // after "take.ktl", as text
  } cases[] = {
      {"nothing to note", "0,1\n0.5\t1\tintro\n", {}},
      {"a semicolon",
       "0;1\n1,2\n",
       {":1: ※カンマのない行が次の行とつながっています。",
        ":1: ※開始位置の数値の後に文字があります。"}},
      {"no number, and minutes past 59",
       "x,1\n0:01,0:75\n",
       {":1: ※開始位置に数値がありません。",
        ":2: ※終了位置の時刻に60以上の分か秒があり、そのまま足しています。",
        ":2: ※一部が音声の外にあり、そこは無音になります。"}},
      {"partly outside the audio, and text at the end",
       "-1,1\n# end\n",
       {":1: ※一部が音声の外にあり、そこは無音になります。",
        ":2: ※カンマがないため、ここから後は読まれません。"}},
      {"a point label and its frequencies",
       "1\t1\tmark\n\\\t1\t2\n",
       {":1: ※Audacityの点ラベルで、長さがありません。",
        ":1: ※次の行のAudacityの周波数は読み飛ばしました。", ": ※出力に音声がありません。"}},
      {"an empty list", "", {": ※区間がひとつもありません。"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const sRun run = RealRun(dir, c.cutList, sRunOptions());
    Texts expected;
    for (const std::string& note : c.notes) expected.push_back(run.cutListName + note);
    EXPECT_EQ(run.diagnostics, expected) << c.shows;
    EXPECT_EQ(run.lines.back(), kFinished) << c.shows;
    EXPECT_EQ(run.code, kResultWritten) << c.shows;
    EXPECT_NE(run.output, "previous") << c.shows;

    sRunOptions strict;
    strict.strict = true;
    const sRun stopped = RealRun(dir, c.cutList, strict);
    if (c.notes.empty()) {
      EXPECT_EQ(stopped.lines, run.lines) << c.shows << ": nothing stops a clean list";
      EXPECT_EQ(stopped.output, run.output) << c.shows;
      EXPECT_EQ(stopped.code, kResultWritten) << c.shows;
      continue;
    }
    expected.push_back(stopped.outputName +
                       ": ※注意があるため、書き込みませんでした（--strict）。");
    EXPECT_EQ(stopped.diagnostics, expected) << c.shows;
    EXPECT_EQ(stopped.lines, Texts(run.lines.begin(), run.lines.end() - 1))
        << c.shows << ": the echo and no completion";
    EXPECT_EQ(stopped.output, "previous") << c.shows;
    EXPECT_EQ(stopped.code, kResultNoted) << c.shows;
  }
}

TEST(RunNotes, ShowsTheFirstTwentyAndCountsTheRest) {
  Bytes cutList;
  for (int i = 0; i < 30; ++i) cutList += "1,1\n";
  TempDir dir;
  const sRun run = RealRun(dir, cutList, sRunOptions());
  ASSERT_EQ(run.diagnostics.size(), 21u);
  EXPECT_EQ(run.diagnostics[19], run.cutListName + ":20: ※長さのない区間です。");
  EXPECT_EQ(run.diagnostics[20], run.cutListName + ": ※ほかに11件の注意があります。")
      << "10 more empty spans and the output without audio";
}

TEST(RunNotes, AFailureTheWriteWouldMeetWinsOverStrict) {
  sRunOptions strict;
  strict.strict = true;
  TempDir dir;
  const sRun run = RealRun(dir, "0,1e305\n", strict);
  EXPECT_EQ(run.lines.back(), "出力ファイルが大きすぎます。");
  EXPECT_EQ(run.code, kResultFileFailure);
  EXPECT_EQ(run.output, "previous");
}

TEST(RunOptions, ACutListNamedByTheOptionsCutsEveryFile) {
  TempDir dir;
  const sFixtureFormat format;
  const Bytes audio = CountingBytes(800);
  WriteFileBytes(dir / "a.wav", MakeWave(format, audio));
  WriteFileBytes(dir / "B.WAV", MakeWave(format, audio));
  WriteFileBytes(dir / "a.ktl", "0,2\n");  // its own list, which -c overrides
  WriteFileBytes(dir / "spans.txt", "1:00:00\t1:00:00.5\n0.25,0.5\n");
  sRunOptions options;
  options.cutListName = dir / "spans.txt";
  for (const char* base : {"a", "B"}) {
    CapturedReport report;
    EXPECT_EQ(RunSpliceJob(dir / base, options, report), kResultWritten) << base;
    EXPECT_EQ(report.lines,
              (Texts{"cFrom = 3600", "cTo = 3600.5", "cFrom = 0.25", "cTo = 0.5", kFinished}))
        << base;
    EXPECT_EQ(ReadFileBytes(dir / (std::string(base) + "_kt.wav")),
              ExpectedHeader(format, 300) + Bytes(200, '\0') + audio.substr(100, 100))
        << base;
  }
  options.cutListName = dir / "missing.ktl";
  CapturedReport report;
  EXPECT_EQ(RunSpliceJob(dir / "a", options, report), kResultFileFailure);
  EXPECT_EQ(report.lines, Texts{"ktlファイルが開けませんでした。"});
}
