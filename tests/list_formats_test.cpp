// End-to-end runs of the built program on the cut-list forms other programs write: each splices
// to the bytes of the .ktl list of the same seconds under the same frame rule, the form is
// chosen by --list-format or the list's name, what runs to the end of the audio ends at its
// last frame, and hostile lists give notes or refusals in bounded time and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const char kFinished[] = "wav切り貼りが終了しました。";

// The song with a cue chunk of points at these frames, and their labels, after its audio.
Bytes MarkedSong(const sSong& song, const std::vector<std::uint32_t>& frames) {
  Bytes cue = Le32(static_cast<std::uint32_t>(frames.size()));
  Bytes adtl = "adtl";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint32_t name = static_cast<std::uint32_t>(i + 1);
    cue += Le32(name) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(frames[i]);
    adtl += RiffChunk("labl", Le32(name) + "m" + std::to_string(name) + Bytes(1, '\0'));
  }
  return song.WithChunks(RiffChunk("cue ", cue) + RiffChunk("LIST", adtl));
}

// The sanitizer build's own bookkeeping takes several times the program's memory: its peak is
// no measure of the program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsTheProgramsOwn = false;
#else
constexpr bool kMemoryIsTheProgramsOwn = true;
#endif

// Peak resident memory of the children this test process has waited for, in KiB.
long PeakChildKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// Each form beside the .ktl list of the same seconds (a time that is no decimal written with
// the 17 digits of its double): the same echo and the same bytes, under the nearest rule each
// form takes by default and under the truncating one; and under the nearest rule the frames
// nearest each time, as the input's own bytes. (What runs to the end of the audio starts on a
// frame here: from elsewhere it ends on the last frame where the truncating rule's .ktl span,
// its length truncated apart from its start, can fall one short; see TheEndOfTheAudio...)
TEST(ListFormats, EachFormSplicesTheBytesOfTheKtlListOfTheSameSeconds) {
  const sSong song;
  struct {
    const char* form;
    const char* listName;
    Bytes list;
    Bytes ktl;
    Bytes nearest;  // the frames nearest the times
  } cases[] = {
      {"srt", "take.srt",
       "1\n00:00:00,125 --> 00:00:01,000\nA\n\n2\n00:00:02,505 --> 00:00:03,333\nB\n",
       "0.125,1\n2.505,3.333\n", song.Frames(13, 100) + song.Frames(251, 333)},
      {"vtt", "take.vtt",
       "WEBVTT\n\n00:00.125 --> 00:01.000\nA\n\n00:02.505 --> 00:03.333 line:0\nB\n",
       "0.125,1\n2.505,3.333\n", song.Frames(13, 100) + song.Frames(251, 333)},
      {"cue", "take.cue",
       "FILE \"take.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:10\n  TRACK 02 AUDIO\n"
       "    INDEX 01 00:01:20\n  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n",
       "0.13333333333333333,1.2666666666666666\n1.2666666666666666,5\n5,6\n",
       song.Frames(13, 127) + song.Frames(127, 500) + song.Frames(500, 600)},
      {"csv", "take.csv", ",0.125,A\n2.5,,\"B, the rest\"\n", "0,0.125\n2.5,6\n",
       song.Frames(0, 13) + song.Frames(250, 600)},
      {"kaldi", "segments", "take-1 take 0.125 1\ntake-2 take 2.5 -1\n", "0.125,1\n2.5,6\n",
       song.Frames(13, 100) + song.Frames(250, 600)},
      {"cues", "", "", "0.13,2.51\n2.51,4\n4,6\n",
       song.Frames(13, 251) + song.Frames(251, 400) + song.Frames(400, 600)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string form = c.form;
    WriteFileBytes(dir / "take.wav",
                   form == "cues" ? MarkedSong(song, {400, 13, 251}) : song.Wave());
    if (!c.list.empty()) WriteFileBytes(dir / c.listName, c.list);
    WriteFileBytes(dir / "same.ktl", c.ktl);
    for (const char* rule : {"", "--frames=truncate"}) {
      const std::string ktlRule = *rule != '\0' ? rule : "--frames=nearest";
      const sRunResult ktl = RunKutsel(dir, ktlRule + " -c same.ktl -o same.wav take.wav");
      const std::string named = form == "cues" || form == "kaldi" ? "--list-format=" + form
                                                                  : std::string("-c ") + c.listName;
      const sRunResult run = RunKutsel(dir, std::string(rule) + " " + named + " take.wav");
      EXPECT_EQ(run.exitCode, 0) << c.form << " " << rule << "\n" << run.err;
      EXPECT_EQ(run.err, "") << c.form;
      EXPECT_EQ(ktl.exitCode, 0) << c.form;
      EXPECT_CONSOLE_EQ(run.out, ktl.out);
      EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), ReadFileBytes(dir / "same.wav"))
          << c.form << " " << rule;
      if (*rule == '\0') {
        EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), song.Output(c.nearest)) << c.form;
      }
    }
  }
}

// --list-format without -c reads the base name and the form's first extension (segments in
// the input's folder for Kaldi's, nothing for the input's own markers); without it the list's
// name gives the form, in any case; an unknown form is a slip on the command line.
TEST(ListFormats, TheFormComesFromTheOptionOrTheListsName) {
  const sSong song;
  TempDir dir;
  MakeDirectory(dir / "rec");
  WriteFileBytes(dir / "rec/talk.wav", song.Wave());
  WriteFileBytes(dir / "rec/talk.srt", "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
  WriteFileBytes(dir / "rec/talk.ktl", "3,4\n");
  WriteFileBytes(dir / "rec/segments", "u talk 4 5\n");
  WriteFileBytes(dir / "TALK.SRT", "1\n00:00:05,000 --> 00:00:06,000\nhi\n");
  WriteFileBytes(dir / "notes.txt", "1\n00:00:05,000 --> 00:00:06,000\nhi\n");
  const Bytes done = Line(kFinished) + PromptLine();
  struct {
    std::string arguments;
    Bytes echo;
    Bytes body;
  } cases[] = {
      {"--list-format=srt rec/talk.wav", Lines({"cFrom = 1", "cTo = 2"}), song.Frames(100, 200)},
      {"--list-format srt rec/talk", Lines({"cFrom = 1", "cTo = 2"}), song.Frames(100, 200)},
      {"rec/talk.wav", Lines({"cFrom = 3", "cTo = 4"}), song.Frames(300, 400)},
      {"--list-format=ktl rec/talk.wav", Lines({"cFrom = 3", "cTo = 4"}), song.Frames(300, 400)},
      {"--list-format=kaldi rec/talk.wav", Lines({"cFrom = 4", "cTo = 5"}), song.Frames(400, 500)},
      {"-c rec/segments rec/talk.wav", Lines({"cFrom = 4", "cTo = 5"}), song.Frames(400, 500)},
      {"-c TALK.SRT rec/talk.wav", Lines({"cFrom = 5", "cTo = 6"}), song.Frames(500, 600)},
      {"--list-format=srt -c notes.txt rec/talk.wav", Lines({"cFrom = 5", "cTo = 6"}),
       song.Frames(500, 600)},
  };
  for (const auto& c : cases) {
    const sRunResult run = RunKutsel(dir, "-y " + c.arguments);
    EXPECT_EQ(run.exitCode, 0) << c.arguments << "\n" << run.err;
    EXPECT_CONSOLE_EQ(run.out, c.echo + Line(kFinished));
    EXPECT_EQ(ReadFileBytes(dir / "rec/talk_kt.wav"), song.Output(c.body)) << c.arguments;
  }
  // A missing list is the cut list's message, naming the file the form looked for.
  const sRunResult missing = RunKutsel(dir, "-y --list-format=vtt rec/talk.wav");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_CONSOLE_EQ(missing.out, Line("ktlファイルが開けませんでした。"));
  EXPECT_CONSOLE_EQ(missing.err, SjisLines({"kutsel: rec/talk.vtt: No such file or directory"}));

  WriteFileBytes(dir / "rec/talk_kt.wav", "previous");
  const sRunResult unknown = RunKutsel(dir, "--list-format=subrip rec/talk.wav");
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_CONSOLE_EQ(unknown.err,
                    SjisLines({"kutsel: オプションの値が不明です: --list-format=subrip（kutsel "
                               "--help で使い方を表示します）"}));
  EXPECT_EQ(ReadFileBytes(dir / "rec/talk_kt.wav"), "previous") << "nothing touched";
}

// A malformed entry is noted FILE:LINE: on standard error and passed over; --strict writes
// nothing; the dry run shows every span with its label and every entry that gives none.
TEST(ListFormats, MalformedEntriesAreNotedAndPassedOver) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "talk.wav", song.Wave());
  WriteFileBytes(dir / "talk.srt",
                 "1\n00:00:01,000 --> 00:00:02,000\n<i>Hello</i>\n\n"
                 "2\n00:00:04,000 --> 00:00:03,000\nbackwards\n\n"
                 "3\n00:00:04,000 --> 00:00:05,500\n日本語\n");
  const Bytes echo = Lines({"cFrom = 1", "cTo = 2", "cFrom = 4", "cTo = 5.5"});
  const std::vector<std::string> notes = {
      "talk.srt:6: ※終了が開始より前にあるため、読み飛ばしました。"};
  const sRunResult run = RunKutsel(dir, "-c talk.srt talk.wav");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_CONSOLE_EQ(run.out, echo + Line(kFinished) + PromptLine());
  EXPECT_CONSOLE_EQ(run.err, SjisLines(notes));
  EXPECT_EQ(ReadFileBytes(dir / "talk_kt.wav"),
            song.Output(song.Frames(100, 200) + song.Frames(400, 550)));

  WriteFileBytes(dir / "talk_kt.wav", "previous");
  const sRunResult strict = RunKutsel(dir, "--strict -c talk.srt talk.wav");
  EXPECT_EQ(strict.exitCode, 3);
  std::vector<std::string> strictErr = notes;
  strictErr.push_back("talk_kt.wav: ※注意があるため、書き込みませんでした（--strict）。");
  EXPECT_CONSOLE_EQ(strict.err, SjisLines(strictErr));
  EXPECT_EQ(ReadFileBytes(dir / "talk_kt.wav"), "previous");

  const sRunResult dry = RunKutsel(dir, "-n -c talk.srt talk.wav");
  EXPECT_EQ(dry.exitCode, 3);
  EXPECT_CONSOLE_EQ(
      dry.out,
      echo + Line("--frames=nearest") +
          Line("2行目：開始 100フレーム（1秒）、長さ 100フレーム（1秒）、ラベル「<i>Hello</i>」") +
          Line("6行目：この項目は区間になりません") +
          Line("  ※終了が開始より前にあるため、読み飛ばしました。") +
          Line("10行目：開始 400フレーム（4秒）、長さ 150フレーム（1.5秒）、ラベル「日本語」") +
          Line("出力：2.5秒、1044バイト"));
}

// What runs to the end of the audio (a CSV row without an end, a CUE sheet's last track, the
// last marker) ends at its last frame under either rule, with no silence after it, even where
// the double nearest the end, times the rate, truncates a frame short; the echo shows the end.
TEST(ListFormats, TheEndOfTheAudioIsItsLastFrame) {
  sSong song;
  song.audio = CountingBytes(57 * 4);  // 0.57 s: 0.57 × 100 is 56.99999999999999
  TempDir dir;
  WriteFileBytes(dir / "end.wav", song.Wave());
  WriteFileBytes(dir / "end.csv", "0.1,,x\n");
  WriteFileBytes(dir / "end.cue", "FILE end.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  for (const char* list : {"end.csv", "end.cue"}) {
    for (const char* rule : {"--frames=nearest", "--frames=truncate"}) {
      const sRunResult run = RunKutsel(dir, std::string(rule) + " -y -c " + list + " end.wav");
      EXPECT_EQ(run.exitCode, 0) << list << " " << rule;
      const std::string start = std::string(list) == "end.csv" ? "0.1" : "0";
      EXPECT_CONSOLE_EQ(run.out, Lines({"cFrom = " + start, "cTo = 0.57"}) + Line(kFinished));
      const std::size_t first = std::string(list) == "end.csv" ? 10 : 0;
      EXPECT_EQ(ReadFileBytes(dir / "end_kt.wav"), song.Output(song.Frames(first, 57)))
          << list << " " << rule;
    }
  }
  const sRunResult marked = [&] {
    WriteFileBytes(dir / "end.wav", MarkedSong(song, {20}));
    return RunKutsel(dir, "--frames=truncate -y --list-format=cues end.wav");
  }();
  EXPECT_EQ(marked.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "end_kt.wav"), song.Output(song.Frames(20, 57)));
}

TEST(ListFormats, AnInputWithoutACueChunkIsRefusedAsAHeaderProblem) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "plain.wav", song.Wave());
  const sRunResult run = RunKutsel(dir, "-y --list-format=cues plain.wav");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_CONSOLE_EQ(run.out, Line("wavファイルにcueチャンクがありません。"));
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(PathExists(dir / "plain_kt.wav"));

  // A cue chunk before the audio needs -s, as the header rule does; after it, it does not.
  const Bytes cue =
      RiffChunk("cue ", Le32(1) + Le32(1) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(300));
  WriteFileBytes(dir / "early.wav", song.WithChunks(cue, true));
  EXPECT_EQ(RunKutsel(dir, "-y --list-format=cues early.wav").exitCode, 2);
  const sRunResult walked = RunKutsel(dir, "-y -s --list-format=cues early.wav");
  EXPECT_EQ(walked.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "early_kt.wav"), song.Output(song.Frames(300, 600)));
}

// A list read from a pipe is read once: UTF-16 text is turned as it comes, and a CUE sheet or a
// segments file whose first FILE line or recording-id is another's cannot be read through first
// to count them, so only those that name the input are used, and none is noted.
TEST(ListFormats, AListFromAPipeIsReadOnce) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "take.wav", song.Wave());
  WriteFileBytes(dir / "wide.srt",
                 Utf16WithMark(u"1\n00:00:01,000 --> 00:00:02,000\n\u65e5\u672c\n"));
  WriteFileBytes(dir / "other.cue", "FILE \"other.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:01:00\n");
  WriteFileBytes(dir / "segments", "u1 rec 1 2\n");
  const auto piped = [&](const std::string& list, const std::string& arguments) {
    const int code =
        RunShell("cd '" + dir.path() + "' && cat " + list + " | '" KUTSEL_PROGRAM "' -y " +
                 arguments + " take.wav >out.txt 2>err.txt");
    return std::make_pair(code, ReadFileBytes(dir / "err.txt"));
  };
  EXPECT_EQ(piped("wide.srt", "--list-format=srt -c -").first, 0);
  EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), song.Output(song.Frames(100, 200)));
  // From the file itself the one FILE line is the input's, whatever it names.
  EXPECT_EQ(RunKutsel(dir, "-y -c other.cue take.wav").exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), song.Output(song.Frames(100, 600)));
  const auto cue = piped("other.cue", "--list-format=cue -c -");
  EXPECT_EQ(cue.first, 0);
  EXPECT_CONSOLE_EQ(
      cue.second,
      SjisLines({"-:1: ※この入力の名前のFILE行がないため、どのトラックも読み飛ばしました。",
                 "-: ※区間がひとつもありません。"}));
  const auto kaldi = piped("segments", "--list-format=kaldi -c -");
  EXPECT_EQ(kaldi.first, 0);
  EXPECT_CONSOLE_EQ(kaldi.second,
                    SjisLines({"-:1: ※この入力の名前の録音IDがないため、どの行も読み飛ばしました。",
                               "-: ※区間がひとつもありません。"}));
}

// Lists made to hurt: notes or refusals, never a crash, a hang, or memory beyond what a list of
// short records takes.
TEST(ListFormats, HostileListsGiveNotesOrRefusalsInBoundedTimeAndMemory) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "song.wav", song.Wave());
  const std::string hundred(100, '9');
  const std::string tenMegabytes(10 << 20, 'x');
  std::string millionLines;
  for (int i = 0; i < 1000000; ++i) millionLines += "line\n";
  Bytes manyPoints = Le32(1000000);
  for (std::uint32_t i = 0; i < 1000000; ++i) {
    manyPoints += Le32(i) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(i % 600);
  }
  struct {
    const char* what;
    const char* listName;
    Bytes list;
    int exitCode;  // of a dry run
  } cases[] = {
      {"times of 100 digits", "h.srt",
       "1\n" + hundred + ":00:00,000 --> " + hundred + ":00:01,000\nx\n", 3},  // outside
      {"99:99:99,999", "h.srt", "1\n99:99:99,999 --> 99:99:99,999\nx\n", 3},
      {"CUE frames of 75 or more", "h.cue", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:99\n",
       3},
      {"a label of 10 MB", "h.csv", "0,1,\"" + tenMegabytes + "\"\n", 0},
      {"a line of 10 MB", "h.srt", "1\n00:00:00,000 --> 00:00:01,000\n" + tenMegabytes + "\n", 0},
      {"invalid UTF-8 and a lone surrogate", "h.vtt",
       "WEBVTT\n\n00:00.000 --> 00:01.000\n\xff\xfe\xed\xa0\x80 &#xD800;\n", 0},
      {"NUL bytes", "h.srt",
       "1\n00:00:00,000 --> 00:00:01,000\na" + Bytes(1, '\0') + "b\n" + Bytes(1, '\0') + "\n", 0},
      {"NUL bytes in a time", "h.csv", Bytes("0\0,1,x\n", 7), 3},
      {"a quote that never closes over a million lines", "h.csv", "0,1,\"" + millionLines, 3},
      {"a cue chunk of a million points, most at the same place", "", manyPoints, 3},
      {"a cue chunk that says 2^32 - 1 points", "", Le32(0xFFFFFFFFu) + Bytes(48, 'p'), 3},
  };
  for (const auto& c : cases) {
    std::string arguments = "-n -y ";
    if (*c.listName != '\0') {
      WriteFileBytes(dir / c.listName, c.list);
      arguments += std::string("-c ") + c.listName + " song.wav";
    } else {
      WriteFileBytes(dir / "marked.wav", song.WithChunks(RiffChunk("cue ", c.list)));
      arguments += "--list-format=cues marked.wav";
    }
    sChildLimits limits;
    limits.seconds = 30;
    const sRunResult run = RunKutsel(dir, arguments + " >/dev/null", limits);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err.substr(0, 500);
  }
  // The million points took their 32 bytes each; a 10 MB label took no more than its bound.
  if (kMemoryIsTheProgramsOwn) {
    EXPECT_LT(PeakChildKilobytes(), 160 * 1024);
  }
}

// Files as the programs that write these forms write them, where they are here: ffmpeg turns a
// hand-made SRT into WebVTT and back, a short script writes the markers; each splices to the
// bytes of the .ktl list of the same seconds.
TEST(ListFormats, WhatFfmpegAndAMarkerScriptWriteSplicesAsTheirKtlList) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "take.wav", song.Wave());
  WriteFileBytes(dir / "same.ktl", "0.125,1.5\n2.505,3.333\n4,5.999\n");
  ASSERT_EQ(RunKutsel(dir, "-y --frames=nearest -c same.ktl -o same.wav take.wav").exitCode, 0);
  const Bytes expected = ReadFileBytes(dir / "same.wav");
  WriteFileBytes(dir / "hand.srt",
                 "1\r\n00:00:00,125 --> 00:00:01,500\r\n<i>Good</i> morning,\r\neveryone.\r\n\r\n"
                 "2\r\n00:00:02,505 --> 00:00:03,333\r\nSecond &amp; last\r\n\r\n"
                 "3\r\n00:00:04,000 --> 00:00:05,999\r\n♪ 音楽 ♪\r\n\r\n");
  if (HaveCommand("ffmpeg")) {
    ASSERT_EQ(RunShell("cd '" + dir.path() +
                       "' && ffmpeg -v error -y -i hand.srt take.vtt && "
                       "ffmpeg -v error -y -i take.vtt take.srt"),
              0);
    for (const char* list : {"take.vtt", "take.srt"}) {
      std::remove((dir / "take_kt.wav").c_str());
      const sRunResult run = RunKutsel(dir, std::string("-y -c ") + list + " take.wav");
      EXPECT_EQ(run.exitCode, 0) << list << "\n" << ReadFileBytes(dir / list);
      EXPECT_EQ(ReadFileBytes(dir / "take_kt.wav"), expected) << list;
    }
  } else {
    std::printf("ffmpeg is not installed: its SRT and WebVTT are not tried\n");
  }
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
  // The script writes the song again with Python's wave module and appends a cue chunk and its
  // labels, as a recorder leaves them after the audio.
  const std::string script =
      "import struct, wave, sys\n"
      "src = wave.open('take.wav', 'rb')\n"
      "frames = src.readframes(src.getnframes())\n"
      "out = wave.open('marked.wav', 'wb')\n"
      "out.setparams(src.getparams())\n"
      "out.writeframes(frames)\n"
      "out.close()\n"
      "points = [(1, 13), (2, 150), (3, 251), (4, 333), (5, 400), (6, 600)]\n"
      "cue = struct.pack('<I', len(points)) + b''.join(\n"
      "    struct.pack('<II4sIII', n, 0, b'data', 0, 0, at) for n, at in points)\n"
      "labels = b''.join(b'labl' + struct.pack('<II', 6, n) + b'x\\0' for n, at in points)\n"
      "regions = b''.join(b'ltxt' + struct.pack('<III4sHHHH', 20, n, length, b'rgn ', 0, 0, 0, 0)\n"
      "                   for n, length in [(1, 137), (3, 82), (5, 200)])\n"
      "adtl = b'adtl' + labels + regions\n"
      "tail = b'cue ' + struct.pack('<I', len(cue)) + cue + b'LIST' + struct.pack('<I', len(adtl)) "
      "+ adtl\n"
      "data = open('marked.wav', 'rb').read() + tail\n"
      "data = data[:4] + struct.pack('<I', len(data) - 8) + data[8:]\n"
      "open('marked.wav', 'wb').write(data)\n";
  WriteFileBytes(dir / "marks.py", script);
  ASSERT_EQ(RunShell("cd '" + dir.path() + "' && python3 marks.py"), 0);
  WriteFileBytes(dir / "regions.ktl", "0.13,1.5\n2.51,3.33\n4,6\n");
  ASSERT_EQ(RunKutsel(dir, "-y --frames=nearest -c regions.ktl -o regions.wav take.wav").exitCode,
            0);
  const sRunResult run = RunKutsel(dir, "-y --list-format=cues marked.wav");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "marked_kt.wav"), ReadFileBytes(dir / "regions.wav"));
}
