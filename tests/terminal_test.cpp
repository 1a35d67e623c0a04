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
