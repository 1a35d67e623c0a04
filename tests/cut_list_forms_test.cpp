// End-to-end runs of the built program on cut lists as people and editors write them: colon
// times, Audacity's label export, and the notes a run prints on standard error.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const char kFinished[] = "wav切り貼りが終了しました。";

// The song's bytes from one time to another, whole multiples of 1/400 s.
Bytes Slice(const sSong& song, double from, double to) {
  return song.audio.substr(static_cast<std::size_t>(from * 400),
                           static_cast<std::size_t>((to - from) * 400));
}

Bytes Output(const sSong& song, const Bytes& body) { return song.Output(body); }

}  // namespace

// Audacity's File > Export > Export Labels, as its manual describes the text: one label a line,
// start and end in seconds with six decimals, then the label, separated by tabs; a point label
// has its end equal to its start, and a spectral selection adds a line of a backslash and the
// low and high frequencies in Hz.
TEST(CutListForms, AnAudacityLabelFileCutsItsLabelsInOrder) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "take.wav", song.Wave());
  WriteFileBytes(dir / "take.ktl",
                 "0.500000\t1.250000\tイントロ\n"
                 "2.000000\t3.500000\tVerse 1, take 2\n"
                 "5.000000\t5.500000\t\n");
  const Bytes expected =
      Output(song, Slice(song, 0.5, 1.25) + Slice(song, 2, 3.5) + Slice(song, 5, 5.5));
  const Bytes echo =
      Lines({"cFrom = 0.5", "cTo = 1.25", "cFrom = 2", "cTo = 3.5", "cFrom = 5", "cTo = 5.5"});
  const sRunResult run = RunKutsel(dir, "take.wav");
  EXPECT_CONSOLE_EQ(run.out, echo + Line(kFinished) + PromptLine());
  EXPECT_EQ(run.err, "") << "a clean export has nothing to note";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), expected);

  const sRunResult dry = RunKutsel(dir, "-n take.wav");
  EXPECT_CONSOLE_EQ(
      dry.out,
      echo + Line("--frames=truncate") +
          Line("1行目：開始 50フレーム（0.5秒）、長さ 75フレーム（0.75秒）、ラベル「イントロ」") +
          Line("2行目：開始 200フレーム（2秒）、長さ 150フレーム（1.5秒）、ラベル「Verse 1, take "
               "2」") +
          Line("3行目：開始 500フレーム（5秒）、長さ 50フレーム（0.5秒）、ラベル「」") +
          Line("出力：2.75秒、1144バイト"));
  EXPECT_EQ(dry.exitCode, 0);
}

TEST(CutListForms, PointLabelsAndSpectralLinesAreNotedOnStandardError) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "take.wav", song.Wave());
  WriteFileBytes(dir / "take.ktl",
                 "1.000000\t2.000000\tLow frequency undefined, High frequency 120.5 Hz\r\n"
                 "\\\t-1.000000\t120.500000\r\n"
                 "3.000000\t3.000000\tclick\r\n"
                 "0:04,0:04.5\r\n");
  const sRunResult run = RunKutsel(dir, "take.wav");
  EXPECT_CONSOLE_EQ(
      run.out, Lines({"cFrom = 1", "cTo = 2", "cFrom = 3", "cTo = 3", "cFrom = 4", "cTo = 4.5"}) +
                   Line(kFinished) + PromptLine());
  EXPECT_CONSOLE_EQ(run.err, SjisLines({"take.ktl:1: ※次の行のAudacityの周波数は読み飛ばしました。",
                                        "take.ktl:3: ※Audacityの点ラベルで、長さがありません。"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"),
            Output(song, Slice(song, 1, 2) + Slice(song, 4, 4.5)));
}

TEST(CutListForms, ColonTimesCutWhatTheirSecondsCut) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "take.wav", song.Wave());
  struct {
    const char* cutList;
    const char* echo[4];
    Bytes body;
    std::vector<std::string> notes;
  } cases[] = {
      {"0:01,0:02.5\n0:00:04.25,0:00:05\n",
       {"cFrom = 1", "cTo = 2.5", "cFrom = 4.25", "cTo = 5"},
       Slice(song, 1, 2.5) + Slice(song, 4.25, 5),
       {}},
      {"-0:00.5,0:01\n0:05,0:75\n",
       {"cFrom = -0.5", "cTo = 1", "cFrom = 5", "cTo = 75"},
       Bytes(200, '\0') + Slice(song, 0, 1) + Slice(song, 5, 6) + Bytes(400 * 69, '\0'),
       {"take.ktl:1: ※一部が音声の外にあり、そこは無音になります。",
        "take.ktl:2: ※終了位置の時刻に60以上の分か秒があり、そのまま足しています。",
        "take.ktl:2: ※一部が音声の外にあり、そこは無音になります。"}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir / "take.ktl", c.cutList);
    const sRunResult run = RunKutsel(dir, "take.wav");
    EXPECT_CONSOLE_EQ(run.out, Lines({c.echo[0], c.echo[1], c.echo[2], c.echo[3]}) +
                                   Line(kFinished) + PromptLine());
    EXPECT_CONSOLE_EQ(run.err, SjisLines(c.notes));
    EXPECT_EQ(run.exitCode, 0) << c.cutList;
    EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), Output(song, c.body)) << c.cutList;
  }
}

// A new user's first runs: a comment above the span is noted during the run, --strict keeps
// the earlier output instead, -c names a list of any name, and a second run over the folder's
// files passes over the first run's output.
TEST(CutListForms, ARunNotesSlipsStrictKeepsTheOutputAndEarlierOutputsArePassedOver) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "song.ktl", "# intro\n1,2\n");
  const std::vector<std::string> notes = {
      "song.ktl:1: ※カンマのない行が次の行とつながっています。",
      "song.ktl:1: ※開始位置に数値がありません。"};
  const Bytes echo = Lines({"cFrom = 0", "cTo = 2"});

  WriteFileBytes(dir / "song_kt.wav", "previous");
  const sRunResult strict = RunKutsel(dir, "--strict song.wav");
  EXPECT_CONSOLE_EQ(strict.out, echo + PromptLine());
  std::vector<std::string> strictErr = notes;
  strictErr.push_back("song_kt.wav: ※注意があるため、書き込みませんでした（--strict）。");
  EXPECT_CONSOLE_EQ(strict.err, SjisLines(strictErr));
  EXPECT_EQ(strict.exitCode, 3);
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), "previous");

  const sRunResult run = RunKutsel(dir, "song.wav");
  EXPECT_CONSOLE_EQ(run.out, echo + Line(kFinished) + PromptLine());
  EXPECT_CONSOLE_EQ(run.err, SjisLines(notes));
  EXPECT_EQ(run.exitCode, 0) << "notes change no exit code";
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), Output(song, Slice(song, 0, 2)));

  WriteFileBytes(dir / "shared list.txt", "3,4\n");
  const sRunResult named = RunKutsel(dir, "-c 'shared list.txt' song.wav song_kt.wav");
  EXPECT_CONSOLE_EQ(named.out, Line("●ファイル：song.wav") + Lines({"cFrom = 3", "cTo = 4"}) +
                                   Line(kFinished) + Line("●ファイル：song_kt.wav") +
                                   PromptLine());
  EXPECT_CONSOLE_EQ(named.err, SjisLines({"song_kt.wav: ※前回の出力とみて、飛ばしました。"}));
  EXPECT_EQ(named.exitCode, 0) << "an earlier output passed over is no failure";
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), Output(song, Slice(song, 3, 4)));
}
