// End-to-end runs of the built program: console bytes, exit status and files.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const char kFinished[] = "wav切り貼りが終了しました。";

}  // namespace

TEST(Cli, NoArgumentPrintsUsageAndPrompt) {
  TempDir dir;
  const sRunResult r = RunKutsel(dir, "");
  Bytes expected;
  for (const char* row : kExpectedUsageRows) expected += Line(row);
  EXPECT_CONSOLE_EQ(r.out, expected + PromptLine());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(RunShell("test -z \"$(ls -A '" + dir.path() + "')\""), 0) << "no file touched";
}

TEST(Cli, FailuresPrintOneMessageAndTheirCode) {
  const Bytes good = sSong().Wave();
  const Bytes riffx = "RIFX" + good.substr(4);
  struct {
    const char* shows;
    Bytes wave;  // empty: no song.wav
    bool wavIsDirectory;
    bool haveCutList;
    bool ktlIsDirectory;
    const char* message;
    int code;
  } cases[] = {
      {"no input", "", false, true, false, "wavファイルが開けませんでした。", 1},
      {"input is a directory", "", true, true, false, "wavファイルが開けませんでした。", 1},
      {"bad header with a cut list", riffx, false, true, false,
       "wavファイルのフォーマットエラー(RIFF)です。", 2},
      {"bad header without a cut list", riffx, false, false, false,
       "wavファイルのフォーマットエラー(RIFF)です。", 2},
      {"truncated header", good.substr(0, 30), false, true, false,
       "wavファイルのフォーマットエラー(data)です。", 2},
      {"no cut list", good, false, false, false, "ktlファイルが開けませんでした。", 1},
      {"cut list is a directory", good, false, false, true, "ktlファイルが開けませんでした。", 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.wavIsDirectory)
      RunShell("mkdir '" + (dir / "song.wav") + "'");
    else if (!c.wave.empty())
      WriteFileBytes(dir / "song.wav", c.wave);
    if (c.haveCutList) WriteFileBytes(dir / "song.ktl", "0,1\n");
    if (c.ktlIsDirectory) RunShell("mkdir '" + (dir / "song.ktl") + "'");
    const sRunResult r = RunKutsel(dir, "song.wav");
    EXPECT_CONSOLE_EQ(r.out, Line(c.message) + PromptLine()) << c.shows;
    EXPECT_EQ(r.err, "") << c.shows;
    EXPECT_EQ(r.exitCode, c.code) << c.shows;
    EXPECT_FALSE(PathExists(dir / "song_kt.wav")) << c.shows;
  }
}

TEST(Cli, SplicesAndEchoesTheSpans) {
  TempDir dir;
  const sSong song;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "song.ktl", "0,3\n4.5,5.125\n");
  const sRunResult r = RunKutsel(dir, "song.ktl");
  EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 0", "cTo = 3", "cFrom = 4.5", "cTo = 5.125"}) +
                               Line(kFinished) + PromptLine());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  const Bytes body = song.audio.substr(0, 1200) + song.audio.substr(1800, 248);
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"),
            ExpectedHeader(song.format, static_cast<std::uint32_t>(body.size())) + body);
}

TEST(Cli, BaseNameComesFromTheArgument) {
  struct {
    const char* argument;
    const char* base;
  } cases[] = {
      {"take.x.wav", "take.x"}, {"take", "take"}, {"sub.d/take", "sub"}, {"'.wav' extra args", ""}};
  for (const auto& c : cases) {
    TempDir dir;
    RunShell("mkdir '" + (dir / "sub.d") + "'");
    const sSong song;
    WriteFileBytes(dir / (std::string(c.base) + ".wav"), song.Wave());
    WriteFileBytes(dir / (std::string(c.base) + ".ktl"), "1,2\n");
    const sRunResult r = RunKutsel(dir, c.argument);
    EXPECT_EQ(r.exitCode, 0) << c.argument;
    EXPECT_EQ(ReadFileBytes(dir / (std::string(c.base) + "_kt.wav")),
              ExpectedHeader(song.format, 400) + song.audio.substr(400, 400))
        << c.argument;
  }
}

TEST(Cli, OverwritesALongerExistingOutput) {
  TempDir dir;
  const sSong song;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "song.ktl", "");
  WriteFileBytes(dir / "song_kt.wav", Bytes(10000, 'z'));
  const sRunResult r = RunKutsel(dir, "song.wav");
  EXPECT_CONSOLE_EQ(r.out, Line(kFinished) + PromptLine());
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), ExpectedHeader(song.format, 0));
}

TEST(Cli, OutputFailuresAreReportedAndLeaveNoFile) {
  const Bytes echo = Lines({"cFrom = 0", "cTo = 1"});
  struct {
    const char* shows;
    const char* prepare;  // shell command run in the directory first
    const char* cutList;
    Bytes expectedOut;
    bool outputLeft;
  } cases[] = {
      {"a directory in the output's place", "mkdir song_kt.wav", "0,1\n",
       echo + Line("出力ファイルが開けませんでした。"), true},
      {"an output too large for RIFF", "true", "0,1\n0,2e7\n",
       Lines({"cFrom = 0", "cTo = 1", "cFrom = 0", "cTo = 2e+07"}) +
           Line("出力ファイルが大きすぎます。"),
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", sSong().Wave());
    WriteFileBytes(dir / "song.ktl", c.cutList);
    RunShell("cd '" + dir.path() + "' && " + c.prepare);
    const sRunResult r = RunKutsel(dir, "song.wav");
    EXPECT_CONSOLE_EQ(r.out, c.expectedOut + PromptLine()) << c.shows;
    EXPECT_EQ(r.err, "") << c.shows;
    EXPECT_EQ(r.exitCode, 1) << c.shows;
    EXPECT_EQ(PathExists(dir / "song_kt.wav"), c.outputLeft) << c.shows;
  }
}

TEST(Cli, HelpAndVersionAnswerAtOnceAndEveryOtherArgumentIsAFileName) {
  Bytes usage;
  for (const char* row : kExpectedUsageRows) usage += Line(row);
  struct {
    const char* arguments;
    Bytes out;
    int code;
    bool written;  // whether -h_kt.wav is made from -h.wav and -h.ktl
  } cases[] = {
      {"--help", usage, 0, false},
      {"-h song.wav", usage, 0, false},
      {"--version", "kutsel " KUTSEL_VERSION "\n", 0, false},
      {"-- -h", Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(), 0, true},
      {"-h.wav", Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(), 0, true},
      {"--", usage + PromptLine(), 0, false},
      {"-x", Line("wavファイルが開けませんでした。") + PromptLine(), 1, false},
      {"--HELP", Line("wavファイルが開けませんでした。") + PromptLine(), 1, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const sSong song;
    WriteFileBytes(dir / "-h.wav", song.Wave());
    WriteFileBytes(dir / "-h.ktl", "1,2\n");
    const sRunResult r = RunKutsel(dir, c.arguments);
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(r.err, "") << c.arguments;
    EXPECT_EQ(r.exitCode, c.code) << c.arguments;
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(dir / "-h_kt.wav"),
                ExpectedHeader(song.format, 400) + song.audio.substr(400, 400))
          << c.arguments;
    }
    const std::string files = c.written ? "3" : "2";
    EXPECT_EQ(RunShell("test \"$(ls -A '" + dir.path() + "' | wc -l)\" = " + files), 0)
        << c.arguments << ": no other file is made";
  }
}

TEST(Cli, UpperCaseExtensionsStandInOnlyForMissingLowerCaseNames) {
  // Two inputs and two cut lists that differ, so the output shows which of each was read.
  const sSong lowerSong;
  sSong upperSong;
  upperSong.audio = Bytes(2400, 'U');
  const Bytes fromLower = lowerSong.audio.substr(0, 400);  // "0,1" of the lower-case wav
  const Bytes header = ExpectedHeader(lowerSong.format, 400);
  struct {
    const char* shows;
    std::vector<std::pair<const char*, Bytes>> files;
    const char* argument;
    Bytes out;
    int code;
    Bytes output;  // ZOOM_kt.wav afterwards; empty: none
  } cases[] = {
      {"both names upper case",
       {{"ZOOM.WAV", upperSong.Wave()}, {"ZOOM.KTL", "1,2\n"}},
       "ZOOM.WAV",
       Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(),
       0,
       header + upperSong.audio.substr(400, 400)},
      {"an upper-case wav, a lower-case cut list, the base name given",
       {{"ZOOM.WAV", upperSong.Wave()}, {"ZOOM.ktl", "0,1\n"}},
       "ZOOM",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + upperSong.audio.substr(0, 400)},
      {"a lower-case wav, an upper-case cut list",
       {{"ZOOM.wav", lowerSong.Wave()}, {"ZOOM.KTL", "0,1\n"}},
       "ZOOM.ktl",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + fromLower},
      {"lower-case names win over upper-case ones",
       {{"ZOOM.wav", lowerSong.Wave()},
        {"ZOOM.WAV", upperSong.Wave()},
        {"ZOOM.ktl", "0,1\n"},
        {"ZOOM.KTL", "1,2\n"}},
       "ZOOM.WAV",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + fromLower},
      {"a mixed-case extension is not looked for",
       {{"ZOOM.Wav", upperSong.Wave()}, {"ZOOM.ktl", "0,1\n"}},
       "ZOOM.Wav",
       Line("wavファイルが開けませんでした。") + PromptLine(),
       1,
       ""},
      {"an upper-case wav without any cut list",
       {{"ZOOM.WAV", upperSong.Wave()}},
       "ZOOM.WAV",
       Line("ktlファイルが開けませんでした。") + PromptLine(),
       1,
       ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& file : c.files) WriteFileBytes(dir / file.first, file.second);
    const sRunResult r = RunKutsel(dir, c.argument);
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.shows;
    EXPECT_EQ(r.err, "") << c.shows;
    EXPECT_EQ(r.exitCode, c.code) << c.shows;
    EXPECT_EQ(PathExists(dir / "ZOOM_kt.wav"), !c.output.empty()) << c.shows;
    if (!c.output.empty()) {
      EXPECT_EQ(ReadFileBytes(dir / "ZOOM_kt.wav"), c.output) << c.shows;
    }
    EXPECT_FALSE(PathExists(dir / "ZOOM_KT.WAV")) << c.shows;
  }
}
