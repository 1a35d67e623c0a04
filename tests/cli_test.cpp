// End-to-end runs of the built program: console bytes, exit status and files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace {


// Held as plain text rather than stream bytes: Line() turns it into a console line, while the
// character-set test at the end joins it in raw to build its UTF-8 expectation.
const char kFinished[] = "wav切り貼りが終了しました。";
// Goes with exit code 1, as an input that cannot be opened does; an input that opens but has a bad
// header gives code 2 and a message naming the chunk.
const char kWavOpenFailed[] = "wavファイルが開けませんでした。";
const char kKtlOpenFailed[] = "ktlファイルが開けませんでした。";

// The song under each name with its cut list, beside "nolist" (a song without a cut list) and
// "bad" (a RIFX file with a cut list): the folder the several-file tables run in.
void WriteSongs(const TempDir& dir, const std::vector<std::pair<const char*, const char*>>& songs) {
  // Every wav written here holds the same audio, so outputs of different names differ through
  // their cut lists alone. The folder ends up with two files per listed song plus three: four
  // songs give 4 * 2 + 3 = 11 files, a count the dry-run test relies on.
  const sSong song;
  for (const auto& named : songs) {
    WriteFileBytes(dir / (std::string(named.first) + ".wav"), song.Wave());
    WriteFileBytes(dir / (std::string(named.first) + ".ktl"), named.second);
  }
  // With no nolist.ktl beside it, this song passes the header check and then fails on the cut
  // list, with code 1.
  WriteFileBytes(dir / "nolist.wav", song.Wave());
  // Swapping just the first four bytes leaves the length and the other fields as they were, so the
  // RIFF check is what refuses the file.
  WriteFileBytes(dir / "bad.wav", "RIFX" + song.Wave().substr(4));
  // A valid list is supplied so that the failure of "bad" can come from its header and not from an
  // absent cut list.
  WriteFileBytes(dir / "bad.ktl", "0,1\n");
}

// The line that names each file of a run over several.
Bytes FileLine(const std::string& name) { return Sjis("●ファイル：") + name + "\n"; }

}  // namespace

// Running without a file is not an error: the usage goes to standard output, the code is 0, and
// the prompt follows because -y was not given.
TEST(Cli, NoArgumentPrintsUsageAndPrompt) {
  TempDir dir;
  const sRunResult r = RunKutsel(dir, "");
  Bytes expected;
  for (const char* row : kExpectedUsageRows) expected += Line(row);
  EXPECT_CONSOLE_EQ(r.out, expected + PromptLine());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  // ls -A lists dot files too, so an empty result means the run left nothing at all in its
  // directory.
  EXPECT_EQ(RunShell("test -z \"$(ls -A '" + dir.path() + "')\""), 0) << "no file touched";
}

// Each case sets up one broken folder and runs the same command on it. Opening failures give code
// 1 with a detail line on standard error; header failures give code 2 with no detail line. The
// case with both a bad header and no cut list expects the header message, which fixes the order of
// the two checks.
TEST(Cli, FailuresPrintOneMessageAndTheirCode) {
  const Bytes good = sSong().Wave();
  // The length stays that of the good wave, so nothing but the file's first four bytes is wrong.
  const Bytes riffx = "RIFX" + good.substr(4);
  struct {
    const char* shows;
    Bytes wave;  // empty: no song.wav
    bool wavIsDirectory;
    bool haveCutList;
    bool ktlIsDirectory;
    const char* message;
    // 1 when a file could not be opened, 2 when the wav was opened but its header was refused.
    int code;
    // Empty when standard error must stay empty. A system reason comes from strerror, so the
    // expected text follows the C library in use, while the directory cases expect the program's
    // own "Not a regular file".
    std::string detail;  // the line standard error gets: the file and the system's reason
  } cases[] = {
      {"no input", "", false, true, false, "wavファイルが開けませんでした。", 1,
       "kutsel: song.wav: " + std::string(std::strerror(ENOENT))},
      {"input is a directory", "", true, true, false, "wavファイルが開けませんでした。", 1,
       "kutsel: song.wav: Not a regular file"},
      {"bad header with a cut list", riffx, false, true, false,
       "wavファイルのフォーマットエラー(RIFF)です。", 2, ""},
      {"bad header without a cut list", riffx, false, false, false,
       "wavファイルのフォーマットエラー(RIFF)です。", 2, ""},
      {"truncated header", good.substr(0, 30), false, true, false,
       "wavファイルのフォーマットエラー(data)です。", 2, ""},
      {"no cut list", good, false, false, false, "ktlファイルが開けませんでした。", 1,
       "kutsel: song.ktl: " + std::string(std::strerror(ENOENT))},
      {"cut list is a directory", good, false, false, true, "ktlファイルが開けませんでした。", 1,
       "kutsel: song.ktl: Not a regular file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The directory flag is tested first because that case also has an empty wave; if neither
    // branch is taken, song.wav does not exist, which is what the "no input" case needs.
    if (c.wavIsDirectory)
      RunShell("mkdir '" + (dir / "song.wav") + "'");
    else if (!c.wave.empty())
      WriteFileBytes(dir / "song.wav", c.wave);
    // "0,1" is valid and lies inside the song, so in the cases that have it the cut list cannot be
    // the cause of the failure.
    if (c.haveCutList) WriteFileBytes(dir / "song.ktl", "0,1\n");
    if (c.ktlIsDirectory) RunShell("mkdir '" + (dir / "song.ktl") + "'");
    const sRunResult r = RunKutsel(dir, "song.wav");
    EXPECT_CONSOLE_EQ(r.out, Line(c.message) + PromptLine()) << c.shows;
    EXPECT_EQ(r.err, c.detail.empty() ? "" : c.detail + "\n") << c.shows;
    EXPECT_EQ(r.exitCode, c.code) << c.shows;
    // No output may appear, not even an empty one, whichever check stopped the run.
    EXPECT_FALSE(PathExists(dir / "song_kt.wav")) << c.shows;
  }
}

// The cut list's name is given instead of the wav's, so the run must find song.wav from the shared
// base name, and must name the output after it too.
TEST(Cli, SplicesAndEchoesTheSpans) {
  TempDir dir;
  const sSong song;
  WriteFileBytes(dir / "song.wav", song.Wave());
  // The second end falls between frames: 5.125 s * 100 Hz = 512.5, cut down to frame 512. That
  // span is therefore 512 - 450 = 62 frames, not 62.5 or 63.
  WriteFileBytes(dir / "song.ktl", "0,3\n4.5,5.125\n");
  const sRunResult r = RunKutsel(dir, "song.ktl");
  EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 0", "cTo = 3", "cFrom = 4.5", "cTo = 5.125"}) +
                               Line(kFinished) + PromptLine());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  // One second is 100 frames of 4 bytes, or 400 bytes. The first span is bytes 0 to 1200; the
  // second starts at 4.5 * 400 = 1800 and has 62 * 4 = 248 bytes, which makes 1448 in all.
  const Bytes body = song.audio.substr(0, 1200) + song.audio.substr(1800, 248);
  // Comparing the whole file covers the size fields in the header as well as the joined audio.
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"),
            ExpectedHeader(song.format, static_cast<std::uint32_t>(body.size())) + body);
}

TEST(Cli, EchoesManySpansWholeAcrossTheOutputBlocks) {
  // Standard output in a file is written in large blocks: an echo of many lines, of lengths
  // that put a block's end at every place in a line, must come out whole and in order, each
  // line as printf's %g gives the number its cut-list text reads as.
  TempDir dir;
  // The spans start at 5 s at the latest and end by 5.0125 s, inside the 6-second song. That
  // matters for the empty standard error expected below, since a span past the audio would add a
  // note.
  const sSong song;
  WriteFileBytes(dir / "song.wav", song.Wave());
  std::string list;
  Bytes echo;
  for (int i = 0; i < 40000; ++i) {
    // Multiplying by 7 before the remainder scatters the starts over 0 to 4.99 s instead of
    // letting them climb evenly. The largest product, 39999 * 7, is far inside int.
    const int frame = i * 7 % 500;
    char from[32];
    char to[32];
    // 0 to 6 decimals, so the lines are 9 to 16 bytes long; every span a frame or so.
    std::snprintf(from, sizeof from, "%.*f", i % 7, frame / 100.0);
    // Built from the rounded text of the start, not from frame, so the span keeps its width: for i
    // = 1, 0.07 prints as "0.1" and the end becomes "0.1125". At 100 Hz the added 0.0125 s is 1.25
    // frames, so a span is at least one frame long and never empty.
    std::snprintf(to, sizeof to, "%.4f", std::strtod(from, nullptr) + 0.0125);
    list += std::string(from) + "," + to + "\n";
    char shown[64];
    // The texts are read back with strtod because the program sees only the texts. For i = 2 the
    // list line is "0.14,0.1525" and the echo is "cFrom = 0.14" and "cTo = 0.1525".
    std::snprintf(shown, sizeof shown, "cFrom = %g\ncTo = %g\n", std::strtod(from, nullptr),
                  std::strtod(to, nullptr));
    echo += shown;
  }
  WriteFileBytes(dir / "song.ktl", list);
  const sRunResult r = RunKutsel(dir, "song.wav");
  // One comparison of the complete stream, so a lost, doubled or reordered block shows up, and the
  // closing lines must come after the last echo.
  EXPECT_CONSOLE_EQ(r.out, echo + Line(kFinished) + PromptLine());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

// An extension is cut off only after the last slash and only from the last dot: "take.x.wav" keeps
// "take.x", and the dot in "sub.d/take" belongs to the folder. A name that is nothing but an
// extension leaves an empty base, so its files are ".wav", ".ktl" and "_kt.wav".
TEST(Cli, BaseNameComesFromTheLastPathComponent) {
  struct {
    // Shell text, so quotes here are taken off before the program sees the argument.
    const char* argument;
    // The path before the extension, relative to the run's directory; the inputs are created from
    // it and the output is looked for under it.
    const char* base;
  } cases[] = {
      {"take.x.wav", "take.x"},
      {"take", "take"},
      {"'.wav'", ""},
      {"./take", "take"},
      {"./take.ktl", "take"},
      {"sub.d/take", "sub.d/take"},
      {"sub.d/take.wav", "sub.d/take"},
      {"sub.d/../take", "take"},
      {"sub.d/.wav", "sub.d/"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Made in every case, because "sub.d/../take" resolves only if sub.d exists, even though its
    // files lie beside that folder.
    MakeDirectory(dir / "sub.d");
    const sSong song;
    WriteFileBytes(dir / (std::string(c.base) + ".wav"), song.Wave());
    WriteFileBytes(dir / (std::string(c.base) + ".ktl"), "1,2\n");
    const sRunResult r = RunKutsel(dir, c.argument);
    EXPECT_EQ(r.exitCode, 0) << c.argument;
    // "1,2" selects the second second of the song: 400 bytes from byte 400.
    EXPECT_EQ(ReadFileBytes(dir / (std::string(c.base) + "_kt.wav")),
              ExpectedHeader(song.format, 400) + song.audio.substr(400, 400))
        << c.argument;
  }
}

TEST(Cli, OverwritesALongerExistingOutput) {
  TempDir dir;
  const sSong song;
  WriteFileBytes(dir / "song.wav", song.Wave());
  // An empty cut list is accepted and gives an output with no audio, here the shortest one
  // possible: the 44-byte header alone.
  WriteFileBytes(dir / "song.ktl", "");
  // Far longer than the 44 bytes the run will write, so a file overwritten in place without being
  // shortened would keep a tail of 'z' and fail the last comparison.
  WriteFileBytes(dir / "song_kt.wav", Bytes(10000, 'z'));
  const sRunResult r = RunKutsel(dir, "song.wav");
  EXPECT_CONSOLE_EQ(r.out, Line(kFinished) + PromptLine());
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), ExpectedHeader(song.format, 0));
}

// In both cases the spans are echoed before the failure, so the error line follows the echo and
// takes the place of the finished line. The code is 1 for either kind of failure.
TEST(Cli, OutputFailuresAreReportedAndLeaveNoFile) {
  const Bytes echo = Lines({"cFrom = 0", "cTo = 1"});
  struct {
    const char* shows;
    // "true" is the command for a case that needs no preparation.
    const char* prepare;  // shell command run in the directory first
    const char* cutList;
    Bytes expectedOut;
    // True for the directory case, where the path that remains is the folder made beforehand and
    // not something the run wrote.
    bool outputLeft;
    Bytes expectedErr;  // empty: detail lines and notes, whatever they say
  } cases[] = {
      {"a directory in the output's place", "mkdir song_kt.wav", "0,1\n",
       echo + Line("出力ファイルが開けませんでした。"), true,
       "kutsel: song_kt.wav: " + std::string(std::strerror(EISDIR)) + "\n"},
      {"an output too large for any size field", "true", "0,1\n0,inf\n",
       Lines({"cFrom = 0", "cTo = 1", "cFrom = 0", "cTo = inf"}) +
           Line("出力ファイルが大きすぎます。"),
       false, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", sSong().Wave());
    WriteFileBytes(dir / "song.ktl", c.cutList);
    // Runs after the inputs are written and from inside the directory, so the commands can use
    // bare file names.
    RunShell("cd '" + dir.path() + "' && " + c.prepare);
    const sRunResult r = RunKutsel(dir, "song.wav");
    EXPECT_CONSOLE_EQ(r.out, c.expectedOut + PromptLine()) << c.shows;
    // An empty expectation does not mean an empty stream here, unlike in the other tables: the
    // lines may say anything as long as they have the form of detail lines.
    if (c.expectedErr.empty()) {
      EXPECT_TRUE(OnlyDetailLines(r.err)) << c.shows;
    } else {
      EXPECT_EQ(r.err, c.expectedErr) << c.shows;
    }
    EXPECT_EQ(r.exitCode, 1) << c.shows;
    EXPECT_EQ(PathExists(dir / "song_kt.wav"), c.outputLeft) << c.shows;
  }
}

// A first run with its streams open supplies the reference manifest and output; runs with
// different descriptors closed must then reproduce both byte for byte. This works only while the
// manifest holds nothing that changes from run to run, such as a time.
TEST(Cli, AStandardDescriptorLeftClosedLendsItsNumberToNoFile) {
  // The files a run opens would get the lowest free numbers: with standard output or error
  // closed, the messages went into the manifest.
  const char* closings[] = {">&-", "2>&-", "<&- >/dev/null", ">&- 2>&-"};
  TempDir dir;
  const sSong song;
  WriteFileBytes(dir / "song.wav", song.Wave());
  // The note gives standard error something to say, so a closed descriptor 2 is put to use and not
  // merely left idle.
  WriteFileBytes(dir / "song.ktl", "0,1\n5,9\n");  // the second span's end past the audio: a note
  ASSERT_EQ(RunShell("cd '" + dir.path() + "' && '" KUTSEL_PROGRAM "' -y -m m.jsonl song.wav "
                     ">/dev/null 2>&1"), 0);
  // Has to be read now, as the loop deletes and rewrites this file.
  const Bytes manifest = ReadFileBytes(dir / "m.jsonl");
  const Bytes output = ReadFileBytes(dir / "song_kt.wav");
  // A stop if the reference does not start as a JSON object: comparing later runs with an empty or
  // spoiled manifest would prove nothing.
  ASSERT_EQ(manifest.substr(0, 2), "{\"");
  for (const char* closing : closings) {
    // The directory is shared by all the runs, so the previous manifest and output must go first;
    // otherwise a run that wrote nothing would pass on the old files.
    std::remove((dir / "m.jsonl").c_str());
    std::remove((dir / "song_kt.wav").c_str());
    EXPECT_EQ(RunShell("cd '" + dir.path() + "' && '" KUTSEL_PROGRAM "' -y -m m.jsonl song.wav " +
                       closing),
              0)
        << closing;
    EXPECT_EQ(ReadFileBytes(dir / "m.jsonl"), manifest) << closing;
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), output) << closing;
  }
  // A cut list read from a closed standard input fails as reading a closed descriptor does.
  EXPECT_EQ(RunShell("cd '" + dir.path() + "' && '" KUTSEL_PROGRAM "' -y -c - song.wav <&- "
                     ">out.txt 2>err.txt"),
            1);
  // Only the failure line is expected, without the prompt, because -y was given. The streams were
  // sent to files since RunShell hands back just the exit status.
  EXPECT_CONSOLE_EQ(ReadFileBytes(dir / "out.txt"), Line(kKtlOpenFailed));
  EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "kutsel: -: " + std::string(std::strerror(EBADF)) + "\n");
}

// The table pins down how arguments are sorted: help or version wins wherever it stands, "--" ends
// the options, and a path such as "./-h.wav" is a file because it does not start with a hyphen. An
// unknown option or one lacking its value gives code 1 and nothing on standard output.
TEST(Cli, HelpAndVersionAnswerAtOnceAndEveryOtherArgumentIsAFileName) {
  Bytes usage;
  for (const char* row : kExpectedUsageRows) usage += Line(row);
  // The help is the usage rows followed by the option rows, and has no prompt. Usage alone with
  // the prompt is what a run without files prints, as the "--" case shows; adding -n or --dry-run
  // to such a run gives the full help instead.
  Bytes help = usage;
  for (const char* row : kExpectedOptionRows) help += Line(row);
  const Bytes version = Lines({"kutsel " KUTSEL_VERSION, "Copyright (c) 2026 kutsel developers",
                               "MIT License: <https://opensource.org/licenses/MIT>",
                               "This is free software: you are free to change and redistribute it.",
                               "There is NO WARRANTY, to the extent permitted by law."});
  // What a normal run on "-h" prints; the -y case leaves out the prompt.
  const Bytes spliced = Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine();
  struct {
    const char* arguments;
    Bytes out;
    int code;
    bool written;     // whether -h_kt.wav is made from -h.wav and -h.ktl
    // Letters after one hyphen are read one by one: in "-h.wav" the h is known but the dot is not,
    // so the message names "-." and no help is shown.
    const char* err;  // what standard error names: the option, and the way to the help
  } cases[] = {
      {"--help", help, 0, false, ""},
      {"-h song.wav", help, 0, false, ""},
      {"song.wav --help", help, 0, false, ""},
      {"--version", version, 0, false, ""},
      {"-- -h", spliced, 0, true, ""},
      {"./-h.wav", spliced, 0, true, ""},
      {"-y -- -h", Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished), 0, true, ""},
      {"--", usage + PromptLine(), 0, false, ""},
      {"-n", help, 0, false, ""},
      {"--dry-run --", help, 0, false, ""},
      {"-x", "", 1, false, "kutsel: 不明なオプションです: -x（kutsel --help で使い方を表示します）"},
      {"-h.wav", "", 1, false, "kutsel: 不明なオプションです: -.（kutsel --help で使い方を表示します）"},
      {"--HELP", "", 1, false,
       "kutsel: 不明なオプションです: --HELP（kutsel --help で使い方を表示します）"},
      {"./-h.wav -o", "", 1, false,
       "kutsel: オプションに値がありません: -o（kutsel --help で使い方を表示します）"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const sSong song;
    // The inputs exist in every case, so where no output is expected the reason is the way the
    // arguments were read and not an absent file.
    WriteFileBytes(dir / "-h.wav", song.Wave());
    WriteFileBytes(dir / "-h.ktl", "1,2\n");
    const sRunResult r = RunKutsel(dir, c.arguments);
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.arguments;
    EXPECT_CONSOLE_EQ(r.err, *c.err == '\0' ? "" : Line(c.err)) << c.arguments;
    EXPECT_EQ(r.exitCode, c.code) << c.arguments;
    EXPECT_EQ(PathExists(dir / "-h_kt.wav"), c.written) << c.arguments;
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(dir / "-h_kt.wav"),
                ExpectedHeader(song.format, 400) + song.audio.substr(400, 400))
          << c.arguments;
    }
    // The two inputs, plus the output when one is written.
    const std::string files = c.written ? "3" : "2";
    EXPECT_EQ(RunShell("test \"$(ls -A '" + dir.path() + "' | wc -l)\" = " + files), 0)
        << c.arguments << ": no other file is made";
  }
}

// Needs a file system that tells upper from lower case, since some cases hold ZOOM.wav and
// ZOOM.WAV side by side. An extension given for the wav is honoured as typed, while a cut list is
// looked for in lower case first and in upper case only if that is absent.
TEST(Cli, UpperCaseExtensionsStandInOnlyForMissingLowerCaseNames) {
  // Two inputs and two cut lists that differ, so the output shows which of each was read.
  const sSong lowerSong;
  sSong upperSong;
  // The same 2400 bytes as the standard song but with one repeated letter, so the spliced bytes
  // tell which wav was read while lengths and header stay equal.
  upperSong.audio = Bytes(2400, 'U');
  const Bytes fromLower = lowerSong.audio.substr(0, 400);  // "0,1" of the lower-case wav
  // Fits all the successful cases, because each of them cuts exactly one second, 400 bytes.
  const Bytes header = ExpectedHeader(lowerSong.format, 400);
  // Here the upper-case list says "1,2"; in the cases with two lists the lower-case one says
  // "0,1", so the echo tells which list was read.
  const std::vector<std::pair<const char*, Bytes>> bothUpper = {{"ZOOM.WAV", upperSong.Wave()},
                                                                {"ZOOM.KTL", "1,2\n"}};
  struct {
    const char* shows;
    // Empty or ending in a slash, since file names are appended to it directly.
    const char* folder;  // where the files are, and the output
    std::vector<std::pair<const char*, Bytes>> files;
    const char* argument;
    Bytes out;
    int code;
    // Doubles as the switch for the existence check: a successful output holds at least a header,
    // so empty can safely stand for no file.
    Bytes output;  // ZOOM_kt.wav afterwards; empty: none
  } cases[] = {
      {"both names upper case", "", bothUpper, "ZOOM.WAV",
       Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(), 0,
       header + upperSong.audio.substr(400, 400)},
      {"an upper-case wav, a lower-case cut list, the base name given",
       "",
       {{"ZOOM.WAV", upperSong.Wave()}, {"ZOOM.ktl", "0,1\n"}},
       "ZOOM",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + upperSong.audio.substr(0, 400)},
      {"a lower-case wav, an upper-case cut list",
       "",
       {{"ZOOM.wav", lowerSong.Wave()}, {"ZOOM.KTL", "0,1\n"}},
       "ZOOM.ktl",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + fromLower},
      {"the wav named is read, and a lower-case cut list wins over an upper-case one",
       "",
       {{"ZOOM.wav", lowerSong.Wave()},
        {"ZOOM.WAV", upperSong.Wave()},
        {"ZOOM.ktl", "0,1\n"},
        {"ZOOM.KTL", "1,2\n"}},
       "ZOOM.WAV",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + upperSong.audio.substr(0, 400)},
      {"the base name alone: the lower-case names win",
       "",
       {{"ZOOM.wav", lowerSong.Wave()},
        {"ZOOM.WAV", upperSong.Wave()},
        {"ZOOM.ktl", "0,1\n"},
        {"ZOOM.KTL", "1,2\n"}},
       "ZOOM",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + fromLower},
      {"a wav named with its extension in any case is read",
       "",
       {{"ZOOM.Wav", upperSong.Wave()}, {"ZOOM.ktl", "0,1\n"}},
       "ZOOM.Wav",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0,
       header + upperSong.audio.substr(0, 400)},
      {"an upper-case wav without any cut list",
       "",
       {{"ZOOM.WAV", upperSong.Wave()}},
       "ZOOM.WAV",
       Line("ktlファイルが開けませんでした。") + PromptLine(),
       1,
       ""},
      {"upper-case names in a folder, the wav's name given", "rec.d/", bothUpper, "rec.d/ZOOM.WAV",
       Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(), 0,
       header + upperSong.audio.substr(400, 400)},
      {"upper-case names in a folder, the base name after ./", "rec.d/", bothUpper, "./rec.d/ZOOM",
       Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(), 0,
       header + upperSong.audio.substr(400, 400)},
      {"upper-case names in a folder, the lower-case cut list's name given", "rec.d/", bothUpper,
       "rec.d/ZOOM.ktl", Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(), 0,
       header + upperSong.audio.substr(400, 400)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir / c.folder;
    if (*c.folder != '\0') MakeDirectory(folder);
    // Plain joining of strings: "rec.d/" and "ZOOM.WAV" give "rec.d/ZOOM.WAV" only because the
    // slash is part of the folder.
    for (const auto& file : c.files) WriteFileBytes(folder + file.first, file.second);
    const sRunResult r = RunKutsel(dir, c.argument);
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.shows;
    EXPECT_TRUE(OnlyDetailLines(r.err)) << c.shows;
    EXPECT_EQ(r.exitCode, c.code) << c.shows;
    EXPECT_EQ(PathExists(folder + "ZOOM_kt.wav"), !c.output.empty()) << c.shows;
    if (!c.output.empty()) {
      EXPECT_EQ(ReadFileBytes(folder + "ZOOM_kt.wav"), c.output) << c.shows;
    }
    // The output's suffix and extension stay lower case even when the inputs are upper case.
    EXPECT_FALSE(PathExists(folder + "ZOOM_KT.WAV")) << c.shows;
  }
}

// A failing file does not stop the ones after it, and the code is the highest met, not the last:
// "bad nolist a" meets 2, then 1, then 0 and ends with 2. The line naming a file repeats the
// argument as typed, and the prompt comes once, after the last file.
TEST(Cli, SeveralFilesRunOneAfterAnotherAndTheWorstCodeWins) {
  const sSong song;
  struct {
    const char* arguments;
    Bytes out;
    int code;
  } cases[] = {
      {"a.wav b.ktl",
       FileLine("a.wav") + Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + FileLine("b.ktl") +
           Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine(),
       0},
      {"a.wav nolist b",
       FileLine("a.wav") + Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + FileLine("nolist") +
           Line(kKtlOpenFailed) + FileLine("b") + Lines({"cFrom = 1", "cTo = 2"}) +
           Line(kFinished) + PromptLine(),
       1},
      {"bad nolist a",
       FileLine("bad") + Line("wavファイルのフォーマットエラー(RIFF)です。") + FileLine("nolist") +
           Line(kKtlOpenFailed) + FileLine("a") + Lines({"cFrom = 0", "cTo = 1"}) +
           Line(kFinished) + PromptLine(),
       2},
      {"-- -h a",
       FileLine("-h") + Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + FileLine("a") +
           Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + PromptLine(),
       0},
      {"a.wav b -y",
       FileLine("a.wav") + Lines({"cFrom = 0", "cTo = 1"}) + Line(kFinished) + FileLine("b") +
           Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished),
       0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // "-h" is there for the case that passes it after "--"; it shares the cut list of "b", so the
    // two echo the same lines.
    WriteSongs(dir, {{"a", "0,1\n"}, {"b", "1,2\n"}, {"-h", "1,2\n"}});
    const sRunResult r = RunKutsel(dir, c.arguments);
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.arguments;
    EXPECT_TRUE(OnlyDetailLines(r.err)) << c.arguments;
    EXPECT_EQ(r.exitCode, c.code) << c.arguments;
    // "a" occurs in every case, in first or last place, so its output shows that files before and
    // after a failure are still handled.
    EXPECT_EQ(ReadFileBytes(dir / "a_kt.wav"), song.Spliced(0, 1)) << c.arguments;
    EXPECT_FALSE(PathExists(dir / "nolist_kt.wav")) << c.arguments;
    EXPECT_FALSE(PathExists(dir / "bad_kt.wav")) << c.arguments;
  }
}

// The byte order mark decides the byte order, and the text is then read by the same number rules
// as a plain list. A character outside ASCII ends a number, and a full-width digit does not start
// one, so that field reads as 0 and the run still succeeds.
TEST(Cli, ReadsUtf16CutListsThatStartWithAByteOrderMark) {
  const sSong song;
  // The same two spans as in the splice test above: 300 frames and 62 frames, 1200 + 248 = 1448
  // bytes.
  const Bytes twoSpans = song.audio.substr(0, 1200) + song.audio.substr(1800, 248);
  const Bytes twoSpansOut = ExpectedHeader(song.format, 1448) + twoSpans;
  const Bytes twoSpansEcho = Lines({"cFrom = 0", "cTo = 3", "cFrom = 4.5", "cTo = 5.125"});
  // The cut lists are raw bytes with the mark in front; the flag passed to Utf16WithMark selects
  // big-endian when true.
  struct {
    const char* shows;
    Bytes cutList;
    Bytes echo;
    Bytes output;
  } cases[] = {
      {"little-endian, as Notepad saves \"Unicode\"", Utf16WithMark(u"0,3\r\n4.5,5.125\r\n", false),
       twoSpansEcho, twoSpansOut},
      {"big-endian", Utf16WithMark(u"0,3\r\n4.5,5.125\r\n", true), twoSpansEcho, twoSpansOut},
      {"without a final line end", Utf16WithMark(u" 0,3\n4.5,5.125", false), twoSpansEcho,
       twoSpansOut},
      {"other characters end a number", Utf16WithMark(u"1\u79D2,2\u3000\n", false),
       Lines({"cFrom = 1", "cTo = 2"}), song.Spliced(1, 2)},
      {"full-width digits are no number", Utf16WithMark(u"\uFF11,\uFF12\n", false),
       Lines({"cFrom = 0", "cTo = 0"}), ExpectedHeader(song.format, 0)},
      {"an odd last byte is dropped", Utf16WithMark(u"1,2", false) + "3",
       Lines({"cFrom = 1", "cTo = 2"}), song.Spliced(1, 2)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", c.cutList);
    const sRunResult r = RunKutsel(dir, "song.wav");
    EXPECT_CONSOLE_EQ(r.out, c.echo + Line(kFinished) + PromptLine()) << c.shows;
    // Fields without a number do not change the code of a real run; the dry run below answers such
    // a list with 3.
    EXPECT_EQ(r.exitCode, 0) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), c.output) << c.shows;
  }
}

namespace {

// The dry run's line for one span: its line in the cut list, then where it starts and how
// long it is, in frames and in seconds as cut.
Bytes SpanLine(int line, long long startFrames, const char* startSeconds, long long frames,
               const char* seconds) {
  // Seconds arrive as text because they are the length as cut, not as asked for: the span 4.5 to
  // 5.125 shows 62 frames and "0.62", not "0.625". The start may be negative, as in frame -100 for
  // a span that begins at -1.
  return Line((std::to_string(line) + "行目：開始 " + std::to_string(startFrames) + "フレーム（" +
               startSeconds + "秒）、長さ " + std::to_string(frames) + "フレーム（" + seconds +
               "秒）")
                  .c_str());
}

// The line after the echo that names the frame rule in use.
const Bytes kRuleLine = Line("--frames=truncate");

// The byte count is that of the whole output file, header included: 3.62 s is 362 frames * 4 + 44
// = 1492. It is 64-bit because one case goes past 4 GiB.
Bytes OutputLine(const char* seconds, long long bytes) {
  return Line(
      (std::string("出力：") + seconds + "秒、" + std::to_string(bytes) + "バイト").c_str());
}

const char kJoined[] = "  ※カンマのない行が次の行とつながっています。";
// The number is still used: "0 1\n2,3" starts at 0 and everything else before the comma is
// ignored.
const char kStartTextAfter[] = "  ※開始位置の数値の後に文字があります。";
// The field then counts as 0, as for "# comment\n0,5", which is read as the span 0 to 5.
const char kStartNoNumber[] = "  ※開始位置に数値がありません。";
// Typical of decimal commas: in "1,5,2,5" the end field is "5,2,5", which reads as 5.
const char kEndTextAfter[] = "  ※終了位置の数値の後に文字があります。";
// Also covers a list that stops right after a comma: "45," ends at 0, which makes the span empty
// as well.
const char kEndNoNumber[] = "  ※終了位置に数値がありません。";
// Given both for equal ends ("2,2") and for an end before the start ("3,1"); the length is then 0
// frames, never negative.
const char kEmpty[] = "  ※長さのない区間です。";
// The span keeps its full length: "5,7" on the 6-second song still counts 200 frames, the second
// half of them silent.
const char kPartlyOutside[] = "  ※一部が音声の外にあり、そこは無音になります。";
// A start exactly at the end counts as outside: "6,7" begins at frame 600 of a song whose last
// frame is 599.
const char kWhollyOutside[] = "  ※音声の外にあり、無音になります。";
// For a list without any record; it is then the only closing note, and the one about missing audio
// is not added.
const char kNoSpans[] = "  ※区間がひとつもありません。";
// For a list that has spans, all of them empty, so the output is the 44-byte header alone.
const char kNoAudio[] = "  ※出力に音声がありません。";

Bytes DroppedTailLine(int line) {
  return Line(
      (std::to_string(line) + "行目：カンマがないため、ここから後は読まれません。").c_str());
}

}  // namespace

// The song is 6 seconds (600 frames of 4 bytes at 100 Hz) under a 44-byte header.
TEST(Cli, DryRunShowsEachSpanAndNotesTheSlips) {
  // The expected text follows a fixed order: the echo, the frame rule, the span lines with their
  // notes, the line on an unread tail, the output line and the notes on the output as a whole.
  struct {
    const char* shows;
    Bytes cutList;
    Bytes out;
    // 0 when no note was printed, 3 when there was at least one; a note is not a failure, and the
    // listing is complete either way.
    int code;
  } cases[] = {
      {"clean spans, leading and trailing spaces, CRLF", " 0,3 \r\n4.5,5.125\r\n\r\n",
       Lines({"cFrom = 0", "cTo = 3", "cFrom = 4.5", "cTo = 5.125"}) + kRuleLine +
           SpanLine(1, 0, "0", 300, "3") + SpanLine(2, 450, "4.5", 62, "0.62") +
           OutputLine("3.62", 1492),
       0},
      {"blank lines before a record count as lines", "\n\n1,2\n",
       Lines({"cFrom = 1", "cTo = 2"}) + kRuleLine + SpanLine(3, 100, "1", 100, "1") + OutputLine("1", 444), 0},
      {"a semicolon: the line joins the next", "0;5\n1,2\n",
       Lines({"cFrom = 0", "cTo = 2"}) + kRuleLine + SpanLine(1, 0, "0", 200, "2") + Line(kJoined) +
           Line(kStartTextAfter) + OutputLine("2", 844),
       3},
      {"minutes and seconds: a time the song does not reach", "1:30,1:45\n",
       Lines({"cFrom = 90", "cTo = 105"}) + kRuleLine + SpanLine(1, 9000, "90", 1500, "15") +
           Line("  ※音声の外にあり、無音になります。") + OutputLine("15", 6044),
       3},
      {"a space for the comma joins the next line", "0 1\n2,3\n",
       Lines({"cFrom = 0", "cTo = 3"}) + kRuleLine + SpanLine(1, 0, "0", 300, "3") + Line(kJoined) +
           Line(kStartTextAfter) + OutputLine("3", 1244),
       3},
      {"decimal commas", "1,5,2,5\n",
       Lines({"cFrom = 1", "cTo = 5"}) + kRuleLine + SpanLine(1, 100, "1", 400, "4") + Line(kEndTextAfter) +
           OutputLine("4", 1644),
       3},
      {"milliseconds: wholly outside the audio", "500,1500\n",
       Lines({"cFrom = 500", "cTo = 1500"}) + kRuleLine + SpanLine(1, 50000, "500", 100000, "1000") +
           Line(kWhollyOutside) + OutputLine("1000", 400044),
       3},
      {"a comment line", "# comment\n0,5\n",
       Lines({"cFrom = 0", "cTo = 5"}) + kRuleLine + SpanLine(1, 0, "0", 500, "5") + Line(kJoined) +
           Line(kStartNoNumber) + OutputLine("5", 2044),
       3},
      {"full-width digits", "０,５\n",
       Lines({"cFrom = 0", "cTo = 0"}) + kRuleLine + SpanLine(1, 0, "0", 0, "0") + Line(kStartNoNumber) +
           Line(kEndNoNumber) + Line(kEmpty) + OutputLine("0", 44) + Line(kNoAudio),
       3},
      {"empty and backwards spans", "2,2\n3,1\n",
       Lines({"cFrom = 2", "cTo = 2", "cFrom = 3", "cTo = 1"}) + kRuleLine + SpanLine(1, 200, "2", 0, "0") +
           Line(kEmpty) + SpanLine(2, 300, "3", 0, "0") + Line(kEmpty) + OutputLine("0", 44) +
           Line(kNoAudio),
       3},
      {"spans partly outside, after and before the audio", "5,7\n-1,1\n",
       Lines({"cFrom = 5", "cTo = 7", "cFrom = -1", "cTo = 1"}) + kRuleLine + SpanLine(1, 500, "5", 200, "2") +
           Line(kPartlyOutside) + SpanLine(2, -100, "-1", 200, "2") + Line(kPartlyOutside) +
           OutputLine("4", 1644),
       3},
      {"spans wholly before and after the audio", "-3,-1\n6,7\n",
       Lines({"cFrom = -3", "cTo = -1", "cFrom = 6", "cTo = 7"}) + kRuleLine +
           SpanLine(1, -300, "-3", 200, "2") + Line(kWhollyOutside) +
           SpanLine(2, 600, "6", 100, "1") + Line(kWhollyOutside) + OutputLine("3", 1244),
       3},
      {"nothing after the last comma", "45,",
       Lines({"cFrom = 45", "cTo = 0"}) + kRuleLine + SpanLine(1, 4500, "45", 0, "0") + Line(kEndNoNumber) +
           Line(kEmpty) + OutputLine("0", 44) + Line(kNoAudio),
       3},
      {"a last line without a comma is not read", "1,2\n\n0;5\n",
       Lines({"cFrom = 1", "cTo = 2"}) + kRuleLine + SpanLine(1, 100, "1", 100, "1") + DroppedTailLine(3) +
           OutputLine("1", 444),
       3},
      // As a run notes it, and as --strict refuses it.
      {"an empty cut list", "", kRuleLine + OutputLine("0", 44) + Line(kNoSpans), 3},
      {"a UTF-16 cut list, read as the run reads it", Utf16WithMark(u"0,1\r\n\uFF11,2\r\n"),
       Lines({"cFrom = 0", "cTo = 1", "cFrom = 0", "cTo = 2"}) + kRuleLine + SpanLine(1, 0, "0", 100, "1") +
           SpanLine(2, 0, "0", 200, "2") + Line(kStartNoNumber) + OutputLine("3", 1244),
       3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", sSong().Wave());
    WriteFileBytes(dir / "song.ktl", c.cutList);
    // A marker in the output's place: a dry run that replaced or emptied it would be seen at once.
    WriteFileBytes(dir / "song_kt.wav", "previous");
    // Both spellings run in the same folder, so the second run also starts from what the first one
    // left.
    for (const char* option : {"-n", "--dry-run"}) {
      const sRunResult r = RunKutsel(dir, std::string(option) + " song.wav");
      EXPECT_CONSOLE_EQ(r.out, c.out) << c.shows;
      EXPECT_EQ(r.err, "") << c.shows;
      EXPECT_EQ(r.exitCode, c.code) << c.shows;
      EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), "previous") << c.shows;
      // The wav, the cut list and the marker.
      EXPECT_EQ(RunShell("test \"$(ls -A '" + dir.path() + "' | wc -l)\" = 3"), 0)
          << c.shows << ": no file is made";
    }
  }
}

// The song with ffmpeg's LIST chunk between the format and data chunks, which the plain header
// rule refuses: the refusal says why on standard error, -s reads past it, and the dry run lists
// what it passed over.
TEST(Cli, AChunkInTheWayIsNamedAndSkipChunksReadsPastIt) {
  const sSong song;
  Bytes wave = song.Wave();
  // Offset 36 is where the format chunk ends, after 12 + 24 bytes. The new chunk takes 8 header
  // bytes and 4 of content, so the data chunk moves from 36 to 48 and the audio from 44 to 56, the
  // position the dry run must report.
  wave.insert(36, "LIST" + Le32(4) + "INFO");
  // The RIFF size counts everything after its own field, so it grows with the insertion: 2456 - 8
  // = 2448. Left unchanged, it would add a second flaw to a file meant to have just one oddity.
  wave.replace(4, 4, Le32(static_cast<std::uint32_t>(wave.size() - 8)));
  TempDir dir;
  WriteFileBytes(dir / "song.wav", wave);
  WriteFileBytes(dir / "song.ktl", "1,2\n");

  // Without the option nothing is skipped silently: code 2 is the same as for other header errors,
  // and the hint on standard error names the chunk and the option.
  const sRunResult refused = RunKutsel(dir, "song.wav");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_CONSOLE_EQ(refused.out, Line("wavファイルのフォーマットエラー(data)です。") + PromptLine());
  EXPECT_CONSOLE_EQ(refused.err,
                    Line("kutsel: song.wav: 「LIST」チャンクがfmtとdataの間にあります。"
                         "-s（--skip-chunks）で読み飛ばせます。"));

  // Skipping a chunk is reported but is not a note on the spans, so the code stays 0. The listed
  // size of 4 bytes is the chunk's content without its header.
  const sRunResult dry = RunKutsel(dir, "-n -s song.wav");
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_CONSOLE_EQ(dry.out, Lines({"cFrom = 1", "cTo = 2"}) + kRuleLine +
                                 Line("読み飛ばし：「LIST」チャンク、位置 36、4バイト") +
                                 Line("音声：位置 56から 2400バイト") +
                                 SpanLine(1, 100, "1", 100, "1") + OutputLine("1", 444));
  EXPECT_EQ(dry.err, "");

  const sRunResult run = RunKutsel(dir, "--skip-chunks song.wav");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Equal to the splice of the plain song, so the skipped chunk is not carried into the output.
  EXPECT_TRUE(ReadFileBytes(dir / "song_kt.wav") == song.Spliced(1, 2));
}

// The codes do not rank by size: a format error (2) beats an opening failure (1), which beats
// notes (3), which beat a clean listing (0). That is why "noted nolist good" ends with 1 although
// 3 was met first.
TEST(Cli, DryRunEndsAsTheRunWouldAndTheWorstFailureWins) {
  const sSong song;
  // Starts with the line that names the file, so it suits only the runs over several files; with a
  // single file that line is not printed.
  const Bytes good = FileLine("good") + Lines({"cFrom = 1", "cTo = 2"}) + kRuleLine +
                     SpanLine(1, 100, "1", 100, "1") + OutputLine("1", 444);
  const Bytes noted = FileLine("noted") + Lines({"cFrom = 5", "cTo = 7"}) + kRuleLine +
                      SpanLine(1, 500, "5", 200, "2") + Line(kPartlyOutside) + OutputLine("2", 844);
  // For "large" the size is 100 + 2000000000 frames * 4 bytes = 8000000400, plus 44 and 36 header
  // bytes, or 8000000480.
  struct {
    const char* arguments;
    Bytes out;
    int code;
  } cases[] = {
      {"-n missing", Line(kWavOpenFailed), 1},
      {"-n bad.wav", Line("wavファイルのフォーマットエラー(RIFF)です。"), 2},
      {"-n nolist", Line(kKtlOpenFailed), 1},
      {"-n large",
       Lines({"cFrom = 0", "cTo = 1", "cFrom = 0", "cTo = 2e+07"}) + kRuleLine + SpanLine(1, 0, "0", 100, "1") +
           SpanLine(2, 0, "0", 2000000000, "20000000") + Line(kPartlyOutside) +
           OutputLine("20000001", 8000000480LL),  // past 4 GiB: RF64, 36 header bytes more
       3},
      {"-n good noted", good + noted, 3},
      {"-n -- good noted", good + noted, 3},
      {"-n good good", good + good, 0},
      {"-n noted nolist good", noted + FileLine("nolist") + Line(kKtlOpenFailed) + good, 1},
      {"-n bad nolist noted",
       FileLine("bad") + Line("wavファイルのフォーマットエラー(RIFF)です。") + FileLine("nolist") +
           Line(kKtlOpenFailed) + noted,
       2},
      {"-n taken",
       Lines({"cFrom = 1", "cTo = 2"}) + kRuleLine + SpanLine(1, 100, "1", 100, "1") + OutputLine("1", 444) +
           Line("出力ファイルが開けませんでした。"),
       1},
      {"good -n", Lines({"cFrom = 1", "cTo = 2"}) + kRuleLine + SpanLine(1, 100, "1", 100, "1") +
                      OutputLine("1", 444),
       0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteSongs(
        dir,
        {{"good", "1,2\n"}, {"noted", "5,7\n"}, {"large", "0,1\n0,2e7\n"}, {"taken", "1,2\n"}});
    // The dry run of "taken" must look at the output's place too: its listing is complete, yet it
    // ends with the opening failure and code 1.
    MakeDirectory(dir / "taken_kt.wav");  // a folder the run could never replace
    // True for every case in the table, "good -n" included; a case added without the option would
    // write outputs, and the file count below would not hold for it.
    const bool dryRun = std::string(c.arguments).find("-n") != std::string::npos;
    const sRunResult r = RunKutsel(dir, c.arguments);
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.arguments;
    EXPECT_TRUE(OnlyDetailLines(r.err)) << c.arguments;
    EXPECT_EQ(r.exitCode, c.code) << c.arguments;
    if (dryRun) {
      // WriteSongs leaves 4 * 2 + 3 = 11 entries, and the folder taken_kt.wav is the twelfth.
      EXPECT_EQ(RunShell("test \"$(ls -A '" + dir.path() + "' | wc -l)\" = 12"), 0)
          << c.arguments << ": no file is made";
    }
  }
}

// Two arguments are given because a single file would not print the line under test. Both lead to
// the same song, so the same run text appears twice, under the .wav and the .ktl name.
TEST(Cli, TheFileLineShowsANameInTheMessagesCharacterSet) {
  const sSong song;
  const char* const previous = std::getenv("LC_ALL");
  // A copy, because setenv may invalidate the string getenv returned; afterwards the old pointer
  // is only compared with null, to tell an unset variable from an empty one.
  const std::string kept = previous != nullptr ? previous : "";
  struct {
    const char* locale;
    // Some of the literals are split because a hex escape takes in every hex digit that follows:
    // unsplit, the "b" after \xFE would become part of the escape.
    std::string name;       // UTF-8, as names are in a UTF-8 locale and nearly always in C
    std::string shownName;  // as text; the stream gets it in the locale's encoding
  } cases[] = {
      {"C.UTF-8", "曲", "曲"},
      {"C", "曲", "曲"},
      {"C.UTF-8", "café", "café"},
      {"C", "café", "caf?"},  // no Shift_JIS form: the line stays Shift_JIS
      {"C.UTF-8",
       "a\xFF\xFE"
       "b",
       "a??b"},                                // not UTF-8 at all
      {"C.UTF-8", "two\nlines", "two?lines"},  // a line feed would split the message line
      {"C.UTF-8", "q\xC2\x9B" "2Jw", "q?2Jw"},  // U+009B, CSI: a terminal would take a command
      {"C.UTF-8", "\xC2\x85next\xC2\xA0", "?next\xC2\xA0"},  // NEL is a control, NBSP is not
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / (c.name + ".wav"), song.Wave());
    WriteFileBytes(dir / (c.name + ".ktl"), "0,1\n");
    // Set in the test's own process before the run, since the program inherits its environment
    // from there.
    setenv("LC_ALL", c.locale, 1);
    // Single quotes carry line feeds and odd bytes through the shell unchanged; a name that itself
    // contains a single quote would not survive this.
    const sRunResult r = RunKutsel(dir, "'" + c.name + ".wav' '" + c.name + ".ktl'");
    const std::string run = "cFrom = 0\ncTo = 1\n" + std::string(kFinished) + "\n";
    const std::string text = "●ファイル：" + c.shownName + ".wav\n" + run + "●ファイル：" +
                             c.shownName + ".ktl\n" + run + "Press Enter Key.\n";
    // Decides the expected encoding: UTF-8 as written in the source under C.UTF-8, Shift_JIS under
    // C.
    const bool utf8 = std::string(c.locale) == "C.UTF-8";
    if (utf8) {
      EXPECT_EQ(r.out, text) << c.locale << " " << c.shownName;
    } else {
      EXPECT_CONSOLE_EQ(r.out, Sjis(text)) << c.locale << " " << c.shownName;
    }
    EXPECT_EQ(r.exitCode, 0) << c.locale << " " << c.shownName;
  }
  // Reached even when a case fails, because the EXPECT checks above do not leave the function; an
  // ASSERT in the loop would skip this and leak the last locale into later tests.
  if (previous != nullptr)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
