// Runs of the built program with standard output on a real pseudo-terminal or in a file: a
// UTF-8 locale gets the messages as UTF-8 text, the C locale and every other the Shift_JIS bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "test_support_posix.h"

namespace {

struct sShownRun {
  int exitCode = -1;
  Bytes shown;  // what reached the terminal, or the file standing in for it
  Bytes err;
};

// Runs kutsel in dir with exactly the given environment, standard input at end of file and
// standard output on a fresh pseudo-terminal (or, with onTerminal false, in a file). The
// terminal's output processing is off, so the bytes read back are the bytes written.
sShownRun RunShown(const TempDir& dir, const std::vector<std::string>& environment,
                   const std::vector<std::string>& arguments, bool onTerminal,
                   bool inputOnTerminal = false) {
  sShownRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  // The test keeps the terminal's far end open until the child is gone, so no byte is lost to
  // a hang-up; the outputs here are far smaller than the terminal's buffer.
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  struct termios mode;
  if (slave < 0 || tcgetattr(slave, &mode) != 0) return run;
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &mode);

  const std::string outFile = dir / ".stdout";
  const std::string errFile = dir / ".stderr";
  std::vector<std::string> argumentText = {KUTSEL_PROGRAM};
  argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argumentText) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> environmentText = environment;
  std::vector<char*> envp;
  for (std::string& e : environmentText) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const int out = onTerminal ? slave : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = inputOnTerminal ? slave : open("/dev/null", O_RDONLY);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.path().c_str()) != 0) {
      _exit(127);
    }
    close(master);
    LimitThisChild(sChildLimits());
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(child, child);  // as LimitThisChild does, whichever side runs first
  const int status = WaitForChild(child, sChildLimits(), "kutsel on a terminal");
  close(slave);
  char buffer[4096];
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) run.shown.append(buffer, got);
  close(master);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!onTerminal) run.shown = ReadFileBytes(outFile);
  run.err = ReadFileBytes(errFile);
  return run;
}

Bytes UsageAndPrompt(bool asUtf8) {
  Bytes text;
  for (const char* row : kExpectedUsageRows) text += (asUtf8 ? Bytes(row) : Sjis(row)) + "\n";
  return text + PromptLine();
}

}  // namespace

// The locale decides the text's encoding on a terminal and a file alike; the C locale and every
// locale that is not UTF-8 get the Shift_JIS bytes.
TEST(Terminal, ShowsUtf8ByTheLocalePrecedenceOnATerminalAndInAFile) {
  struct {
    const char* shows;
    std::vector<std::string> environment;
    bool onTerminal;
    bool utf8;
  } cases[] = {
      {"a UTF-8 locale", {"LANG=C.UTF-8"}, true, true},
      {"the C locale", {"LANG=C"}, true, false},
      {"a Shift_JIS locale", {"LANG=ja_JP.SJIS"}, true, false},
      {"no locale variable at all", {}, true, false},
      {"LC_ALL before LANG", {"LC_ALL=C", "LANG=C.UTF-8"}, true, false},
      {"LC_ALL before LC_CTYPE", {"LC_ALL=C.UTF-8", "LC_CTYPE=C"}, true, true},
      {"LC_CTYPE before LANG", {"LC_CTYPE=C.UTF-8", "LANG=ja_JP.SJIS"}, true, true},
      {"an empty LC_ALL does not count", {"LC_ALL=", "LANG=C.UTF-8"}, true, true},
      {"LC_NUMERIC does not count", {"LC_NUMERIC=C.UTF-8", "LANG=C"}, true, false},
      {"a UTF-8 name in another spelling, installed or not", {"LANG=ja_JP.utf8"}, true, true},
      {"a file with a UTF-8 locale", {"LANG=C.UTF-8"}, false, true},
      {"a file in the C locale", {"LANG=C"}, false, false},
      {"a file in a Shift_JIS locale", {"LANG=ja_JP.SJIS"}, false, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const sShownRun r = RunShown(dir, c.environment, {}, c.onTerminal);
    EXPECT_EQ(r.shown, UsageAndPrompt(c.utf8)) << c.shows;
    EXPECT_EQ(r.err, "") << c.shows;
    EXPECT_EQ(r.exitCode, 0) << c.shows;
  }
}

TEST(Terminal, ASpliceOnAUtf8TerminalShowsItsLinesAsTextAndWritesTheSameFile) {
  TempDir dir;
  const sFixtureFormat format;
  const Bytes audio = CountingBytes(2400);
  WriteFileBytes(dir / "song.wav", MakeWave(format, audio));
  WriteFileBytes(dir / "song.ktl", "0.5,1.25\n");
  const sShownRun r = RunShown(dir, {"LANG=C.UTF-8"}, {"song.wav"}, true);
  EXPECT_EQ(r.shown,
            Lines({"cFrom = 0.5", "cTo = 1.25", "wav切り貼りが終了しました。"}) + PromptLine());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"),
            ExpectedHeader(format, 300) + audio.substr(200, 300));
}

// A prompt standard output carries into a file, typed at a terminal, is one nobody can see:
// the run writes it and returns without waiting for a key nobody knows to press.
TEST(Terminal, APromptNobodyCanSeeIsNotWaitedOn) {
  TempDir dir;
  WriteFileBytes(dir / "song.wav", sSong().Wave());
  WriteFileBytes(dir / "song.ktl", "0,1\n");
  const sShownRun r = RunShown(dir, {}, {"song.wav"}, false, true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.shown, Lines({"cFrom = 0", "cTo = 1", Sjis("wav切り貼りが終了しました。")}) + PromptLine());
  EXPECT_TRUE(PathExists(dir / "song_kt.wav"));
}

// With the prompt on the terminal that standard input reads, the run waits for the key.
TEST(Terminal, APromptOnTheTerminalWaitsForItsKey) {
  TempDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  std::string program = KUTSEL_PROGRAM;
  char* argv[] = {&program[0], nullptr};
  char* envp[] = {nullptr};
  const pid_t child = fork();
  if (child == 0) {
    if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0 ||
        chdir(dir.path().c_str()) != 0) {
      _exit(127);
    }
    close(master);
    LimitThisChild(sChildLimits());
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(child, child);
  // Everything up to the prompt comes before the wait, which then holds the run.
  Bytes shown;
  char buffer[4096];
  while (shown.find("Press Enter Key.") == Bytes::npos) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the run did not wait for the key";
  ASSERT_EQ(write(master, "\n", 1), 1);
  status = WaitForChild(child, sChildLimits(), "kutsel waiting for its key");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The run read the key: nothing typed is left for the shell.
  int pending = -1;
  ASSERT_EQ(ioctl(slave, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 0);
  close(slave);
  close(master);
}

namespace {

// UTF-8 text as a Shift_JIS console writes it: each character's code page 932 bytes (iconv's),
// and '?' for one the code page lacks.
Bytes SjisOrQuestionMarks(const std::string& utf8) {
  Bytes out;
  for (std::size_t at = 0; at < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    try {
      out += Sjis(utf8.substr(at, size));
    } catch (...) {
      out += "?";
    }
    at += size;
  }
  return out;
}

struct sListFile {
  const char* name;
  Bytes bytes;
};

}  // namespace

// The dry run's plan is made in blocks already in the stream's bytes: on a terminal and in a
// file, in a UTF-8 locale and in the C locale, its lines are the ones it has always printed,
// labels shown as before (a byte that is no character and a control character as '?', then
// '?' for what Shift_JIS lacks), notes, entries that give no span, block codecs, the pieces an
// invert keeps and the chunks -k keeps.
TEST(Terminal, ADryRunShowsItsPlanInTheLocalesEncodingOnATerminalAndInAFile) {
  sFixtureFormat adpcm;
  adpcm.formatTag = 0x11;
  adpcm.channels = 1;
  adpcm.sampleRate = 8000;
  adpcm.byteRate = 512;
  adpcm.blockAlign = 256;
  adpcm.bitsPerSample = 4;
  struct {
    const char* shows;
    std::vector<sListFile> files;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // standard output, as UTF-8 text
    int code;
  } cases[] = {
      {"label lines",
       {{"song.ktl",
         "0.5\t1.25\tintro \xE2\x99\xAA take 2\n"
         "1\t1\tcaf\xC3\xA9 \xFF\x01 \xF0\x9F\x98\x80 \xE2\x91\xA0\n\\\t100\t2000\n2\t3\t\n"}},
       {"song.wav"},
       {"cFrom = 0.5", "cTo = 1.25", "cFrom = 1", "cTo = 1", "cFrom = 2", "cTo = 3",
        "--frames=truncate",
        "1行目：開始 50フレーム（0.5秒）、長さ 75フレーム（0.75秒）、ラベル「intro ♪ take 2」",
        "2行目：開始 100フレーム（1秒）、長さ 0フレーム（0秒）、ラベル「café ?? 😀 ①」",
        "  ※Audacityの点ラベルで、長さがありません。",
        "  ※次の行のAudacityの周波数は読み飛ばしました。",
        "4行目：開始 200フレーム（2秒）、長さ 100フレーム（1秒）、ラベル「」",
        "出力：1.75秒、744バイト"},
       3},
      {"notes on the spans and text at the end",
       {{"song.ktl", "0;1\n1,2\nx,1\n-1,1\n0:01,0:75\n5,70\n# end\n"}},
       {"-q", "song.wav"},
       {"--frames=truncate", "1行目：開始 0フレーム（0秒）、長さ 200フレーム（2秒）",
        "  ※カンマのない行が次の行とつながっています。", "  ※開始位置の数値の後に文字があります。",
        "3行目：開始 0フレーム（0秒）、長さ 100フレーム（1秒）", "  ※開始位置に数値がありません。",
        "4行目：開始 -100フレーム（-1秒）、長さ 200フレーム（2秒）",
        "  ※一部が音声の外にあり、そこは無音になります。",
        "5行目：開始 100フレーム（1秒）、長さ 7400フレーム（74秒）",
        "  ※終了位置の時刻に60以上の分か秒があり、そのまま足しています。",
        "  ※一部が音声の外にあり、そこは無音になります。",
        "6行目：開始 500フレーム（5秒）、長さ 6500フレーム（65秒）",
        "  ※一部が音声の外にあり、そこは無音になります。",
        "7行目：カンマがないため、ここから後は読まれません。", "出力：144秒、57644バイト"},
       3},
      {"entries of a CSV list that give no span",
       {{"cuts.csv",
         "start,end,name\n,0.5,First\n2,1,backwards\n1.5,,\"Last, quoted \xC3\xA9\"\n"}},
       {"-q", "-c", "cuts.csv", "song.wav"},
       {"--frames=nearest", "1行目：この項目は区間になりません",
        "  ※開始の時刻が読めないため、読み飛ばしました。",
        "  ※終了の時刻が読めないため、読み飛ばしました。",
        "2行目：開始 0フレーム（0秒）、長さ 50フレーム（0.5秒）、ラベル「First」",
        "3行目：この項目は区間になりません", "  ※終了が開始より前にあるため、読み飛ばしました。",
        "4行目：開始 150フレーム（1.5秒）、長さ 450フレーム（4.5秒）、ラベル「Last, quoted é」",
        "出力：5秒、2044バイト"},
       3},
      {"a subtitle block without a time line",
       {{"talk.srt",
         "1\n00:00:01,500 --> 00:00:02,000\nHello \xE2\x99\xAA\n\n2\nno time here\n\n"
         "3\n00:00:03,000 --> 00:00:09,000\nEnd\n"}},
       {"-q", "-c", "talk.srt", "song.wav"},
       {"--frames=nearest",
        "2行目：開始 150フレーム（1.5秒）、長さ 50フレーム（0.5秒）、ラベル「Hello ♪」",
        "5行目：この項目は区間になりません", "  ※時刻の行がないため、読み飛ばしました。",
        "9行目：開始 300フレーム（3秒）、長さ 600フレーム（6秒）、ラベル「End」",
        "  ※一部が音声の外にあり、そこは無音になります。", "出力：6.5秒、2644バイト"},
       3},
      {"a block codec",
       {{"adpcm.ktl", "1,2.5\n3.5,5\n"}},
       {"-q", "adpcm.wav"},
       {"--frames=truncate", "1行目：開始 2ブロック（1秒）、長さ 3ブロック（1.5秒）",
        "2行目：開始 7ブロック（3.5秒）、長さ 3ブロック（1.5秒）",
        "  ※一部が音声の外にあり、そこは無音になります。", "出力：3秒、1580バイト"},
       3},
      {"the pieces an invert keeps",
       {{"song.ktl", "0.5,1\n2,2.25\n"}},
       {"-q", "--invert", "song.wav"},
       {"--frames=nearest", "1行目：開始 50フレーム（0.5秒）、長さ 50フレーム（0.5秒）",
        "2行目：開始 200フレーム（2秒）、長さ 25フレーム（0.25秒）",
        "残す部分 1：開始 0フレーム（0秒）、長さ 50フレーム（0.5秒）、200バイト",
        "残す部分 2：開始 100フレーム（1秒）、長さ 100フレーム（1秒）、400バイト",
        "残す部分 3：開始 225フレーム（2.25秒）、長さ 375フレーム（3.75秒）、1500バイト",
        "出力：5.25秒、2144バイト"},
       0},
      {"a CUE sheet's track without INDEX 01, with the chunks -k keeps",
       {{"album.cue",
         "FILE \"song.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n  TRACK 03 AUDIO\n"
         "    TITLE \"Three\"\n    INDEX 01 00:02:00\n"}},
       {"-q", "-k", "-c", "album.cue", "song.wav"},
       {"--frames=nearest", "保持：「fmt 」チャンク、位置 12、16バイト（出力の形式です）",
        "書き換え：「data」チャンク、位置 36、2400バイト（切り貼りした音声です）",
        "5行目：この項目は区間になりません", "  ※INDEX 01のないトラックのため、読み飛ばしました。",
        "4行目：開始 0フレーム（0秒）、長さ 200フレーム（2秒）、ラベル「One」",
        "8行目：開始 200フレーム（2秒）、長さ 400フレーム（4秒）、ラベル「Three」",
        "出力：6秒、2444バイト"},
       3},
  };
  for (const auto& c : cases) {
    for (const bool utf8 : {false, true}) {
      for (const bool onTerminal : {false, true}) {
        TempDir dir;
        WriteFileBytes(dir / "song.wav", sSong().Wave());
        WriteFileBytes(dir / "adpcm.wav", MakeWave(adpcm, CountingBytes(2048)));
        for (const sListFile& file : c.files) WriteFileBytes(dir / file.name, file.bytes);
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const sShownRun r =
            RunShown(dir, {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"}, arguments, onTerminal);
        std::string text;
        for (const std::string& line : c.lines) text += line + "\n";
        EXPECT_CONSOLE_EQ(r.shown, utf8 ? Bytes(text) : SjisOrQuestionMarks(text))
            << c.shows << (utf8 ? ", UTF-8" : ", Shift_JIS")
            << (onTerminal ? ", on a terminal" : ", in a file");
        EXPECT_EQ(r.exitCode, c.code) << c.shows;
      }
    }
  }
}

// A long list's plan goes out in many blocks: every line whole, in order, across them, a label
// longer than a block among them.
TEST(Terminal, ADryRunOfALongLabelListGivesEveryLineWhole) {
  const std::vector<std::string> characters = {
      "a", "\xC3\xA9", "\xE2\x99\xAA", "\xE2\x91\xA0", "\xF0\x9F\x98\x80", " ", "Z"};
  // Seconds of a count of frames at 100 a second, as %.6f shows them without trailing zeros.
  const auto seconds = [](int frames) {
    std::string shown = std::to_string(frames / 100);
    const int hundredths = frames % 100;
    if (hundredths != 0) {
      shown += "." + std::to_string(hundredths / 10);
      if (hundredths % 10 != 0) shown += std::to_string(hundredths % 10);
    }
    return shown;
  };
  Bytes cutList;
  std::string expected = "--frames=truncate\n";
  char time[64];
  for (int i = 0; i < 6000; ++i) {
    const int start = i % 500;
    const int length = 1 + i % 97;
    std::string label;
    for (int k = 0; k < i % 41; ++k) label += characters[(i + k) % characters.size()];
    if (i == 3000) label = std::string(65000, 'x');
    std::snprintf(time, sizeof time, "%.4f\t%.4f\t", (start + 0.25) / 100,
                  (start + length + 0.75) / 100);
    cutList += time + label + "\n";
    expected += std::to_string(i + 1) + "行目：開始 " + std::to_string(start) + "フレーム（" +
                seconds(start) + "秒）、長さ " + std::to_string(length) + "フレーム（" +
                seconds(length) + "秒）、ラベル「" + label + "」\n";
  }
  std::int64_t frames = 0;
  for (int i = 0; i < 6000; ++i) frames += 1 + i % 97;
  expected += "出力：" + seconds(static_cast<int>(frames)) + "秒、" +
              std::to_string(44 + 4 * frames) + "バイト\n";
  for (const bool utf8 : {false, true}) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", sSong().Wave());
    WriteFileBytes(dir / "song.ktl", cutList);
    const sShownRun r =
        RunShown(dir, {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"}, {"-qn", "song.wav"}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.shown == (utf8 ? Bytes(expected) : SjisOrQuestionMarks(expected)))
        << (utf8 ? "UTF-8" : "Shift_JIS");
  }
}
