// Everyday habits, end to end: cut lists read from pipes when the user names one, and -q.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const char kFinished[] = "wav切り貼りが終了しました。";

struct sShellRun {
  int exitCode;
  Bytes out;
  Bytes err;
};

// Runs the shell command in dir with KUTSEL standing for the program, standard output and
// error kept.
sShellRun RunInFolder(const TempDir& dir, const std::string& command) {
  std::string text = command;
  for (std::string::size_type at; (at = text.find("KUTSEL")) != std::string::npos;) {
    text.replace(at, 6, std::string("'") + KUTSEL_PROGRAM + "'");
  }
  sShellRun run;
  run.exitCode = RunShell("cd '" + dir.path() + "' && { " + text + " ; } >.out 2>.err");
  run.out = ReadFileBytes(dir / ".out");
  run.err = ReadFileBytes(dir / ".err");
  return run;
}

}  // namespace

// A list the user names may come from a pipe, read once, for the run and the dry run alike; a
// list from standard input takes the byte the final wait would read, so there is no wait.
TEST(CutListsFromPipes, AreReadOnceForTheRunAndTheDryRun) {
  const sSong song;
  struct {
    const char* shows;
    const char* command;
    Bytes out;
    int code;
  } cases[] = {
      {"standard input", "printf '1,2\\n' | KUTSEL -c - song.wav",
       Lines({"cFrom = 1", "cTo = 2", Sjis(kFinished)}), 0},
      {"standard input, a dry run", "printf '1,2\\n' | KUTSEL -n -c - song.wav",
       Lines({"cFrom = 1", "cTo = 2", "--frames=truncate",
              Sjis("1行目：開始 100フレーム（1秒）、長さ 100フレーム（1秒）"),
              Sjis("出力：1秒、444バイト")}),
       0},
      {"a FIFO with a writer", "mkfifo list && { printf '1,2\\n' > list & } && KUTSEL -c list song.wav </dev/null",
       Lines({"cFrom = 1", "cTo = 2", Sjis(kFinished)}) + PromptLine(), 0},
      {"a character device", "KUTSEL -c /dev/null song.wav </dev/null",
       Line(kFinished) + PromptLine(), 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", song.Wave());
    const sShellRun r = RunInFolder(dir, c.command);
    EXPECT_EQ(r.exitCode, c.code) << c.shows << "\n" << r.err;
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.shows;
    if (std::string(c.command).find(" -n ") == std::string::npos && c.code == 0 &&
        std::string(c.shows) != "a character device") {
      EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), song.Spliced(1, 2)) << c.shows;
    }
  }
}

// The list found by its default name must still be a regular file: a FIFO nobody writes
// would hold the run forever. A stream cannot serve several inputs, which would each read it.
TEST(CutListsFromPipes, OnlyWhereTheUserNamedOneAndForOneInput) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "other.wav", song.Wave());
  sShellRun r = RunInFolder(dir, "mkfifo song.ktl && KUTSEL song.wav </dev/null");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_CONSOLE_EQ(r.out, Line("ktlファイルが開けませんでした。") + PromptLine());
  EXPECT_EQ(r.err, "kutsel: song.ktl: Not a regular file\n");
  r = RunInFolder(dir, "printf '0,1\\n' | KUTSEL -c - song.wav other.wav");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kutsel: " + Sjis("標準入力やパイプからのktlファイル（-c）は入力ファイルが一つのときだけ使えます") +
                       Sjis("（kutsel --help で使い方を表示します）") + "\n");
  EXPECT_FALSE(PathExists(dir / "song_kt.wav"));
}

// -q keeps what says how each run ended, the details and the notes; it drops the echo, and a
// dry run keeps its plan.
TEST(Quiet, KeepsOnlyWhatSaysHowARunEnded) {
  const sSong song;
  struct {
    const char* shows;
    const char* arguments;
    const char* cutList;
    Bytes out;
    Bytes err;
    int code;
  } cases[] = {
      {"a run", "-q song.wav", "0,1\n1,2\n", Line(kFinished) + PromptLine(), "", 0},
      {"a dry run keeps its plan", "-qn song.wav", "0,1\n",
       Lines({"--frames=truncate", Sjis("1行目：開始 0フレーム（0秒）、長さ 100フレーム（1秒）"),
              Sjis("出力：1秒、444バイト")}),
       "",
       0},
      {"notes stay", "-q song.wav", "0;1\n1,2\n", Line(kFinished) + PromptLine(),
       Lines({Sjis("song.ktl:1: ※カンマのない行が次の行とつながっています。"),
              Sjis("song.ktl:1: ※開始位置の数値の後に文字があります。")}),
       0},
      {"a failure keeps its detail", "-q nosuch.wav", "", Line("wavファイルが開けませんでした。") + PromptLine(),
       "kutsel: nosuch.wav: No such file or directory\n", 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", c.cutList);
    const sRunResult r = RunKutsel(dir, c.arguments);
    EXPECT_EQ(r.exitCode, c.code) << c.shows;
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.shows;
    EXPECT_CONSOLE_EQ(r.err, c.err) << c.shows;
  }
}

namespace {

// The UTF-8 bytes of a code point.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

// Thousands of different characters in the labels of a dry run in the C locale: each shown in
// its own Shift_JIS bytes (iconv's), and '?' for one code page 932 lacks, however the console
// keeps the ones it has met.
TEST(Encoding, ManyCharactersReachAFileInTheirShiftJisBytes) {
  std::string cutList;
  Bytes expected;
  const auto sjisOrQuestionMark = [](char32_t c) {
    try {
      return Sjis(Utf8Of(c));
    } catch (...) {
      return Bytes("?");
    }
  };
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; c += 3) {
    const char32_t next = c + 1;
    const char32_t last = c + 2;
    cutList += "0\t0\t" + Utf8Of(c) + Utf8Of(next) + "x" + Utf8Of(last) + "\n";
    expected += sjisOrQuestionMark(c) + sjisOrQuestionMark(next) + "x" + sjisOrQuestionMark(last) + "\n";
  }
  TempDir dir;
  WriteFileBytes(dir / "song.wav", sSong().Wave());
  WriteFileBytes(dir / "song.ktl", cutList);
  const sRunResult r = RunKutsel(dir, "-qn song.wav");
  EXPECT_EQ(r.exitCode, 3);
  // Each span line ends with its label between 「 and 」, then its note.
  Bytes shown;
  const Bytes open = Sjis("、ラベル「");
  const Bytes close = Sjis("」");
  for (std::size_t at = 0; (at = r.out.find(open, at)) != Bytes::npos;) {
    at += open.size();
    const std::size_t end = r.out.find(close + "\n", at);
    ASSERT_NE(end, Bytes::npos);
    shown += r.out.substr(at, end - at) + "\n";
    at = end;
  }
  EXPECT_EQ(shown, expected);
}
