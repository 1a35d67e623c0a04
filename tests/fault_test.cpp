// Faults provoked for real around the built program: links and directories at the output name,
// file-size and address-space limits, signals in the middle of a long write, a closed standard
// output, a pipe on standard input and a FIFO as the wav. Whatever happens, no file the run was
// not asked to write changes, and the previous output survives every failure.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "test_support.h"
#include "test_support_posix.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;  // the sanitizer reserves terabytes up front
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// How the child is started; everything else is inherited from a clean default.
struct sChildSetup {
  const TempDir* dir = nullptr;
  std::string argument = "song.wav";
  int stdinFd = -1;                 // standard input: this descriptor, or /dev/null
  bool stdoutReaderClosed = false;  // stdout is a pipe nobody reads
  sChildLimits limits;              // time and file size, as every child run has
  rlim_t addressSpaceLimit = RLIM_INFINITY;
  mode_t umask = 022;
};

struct sChild {
  pid_t pid = -1;
  int stdoutRead = -1;
};

void LimitTo(int resource, rlim_t limit) {
  if (limit == RLIM_INFINITY) return;
  const struct rlimit value = {limit, limit};
  setrlimit(resource, &value);
}

sChild StartKutsel(const sChildSetup& setup) {
  int out[2];
  if (pipe(out) != 0) return {};
  sChild child;
  child.pid = fork();
  if (child.pid == 0) {
    if (chdir(setup.dir->path().c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    dup2(setup.stdinFd >= 0 ? setup.stdinFd : null, 0);
    dup2(out[1], 1);
    const int err = open(".stderr", O_CREAT | O_WRONLY | O_TRUNC, 0644);
    dup2(err, 2);
    for (int fd : {null, out[0], out[1], err}) close(fd);
    // Every signal as a fresh process has it, whatever the test runner set or blocked.
    for (int s = 1; s <= SIGRTMAX; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The sanitizer build's own handlers for crash signals would keep the program's away.
    setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0", 1);
    umask(setup.umask);
    LimitThisChild(setup.limits);
    LimitTo(RLIMIT_AS, setup.addressSpaceLimit);
    LimitTo(RLIMIT_CORE, 0);  // SIGQUIT must not leave a core file in the folder
    execl(KUTSEL_PROGRAM, KUTSEL_PROGRAM, setup.argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child.pid, child.pid);  // as LimitThisChild does, whichever side runs first
  close(out[1]);
  child.stdoutRead = out[0];
  if (setup.stdoutReaderClosed) {
    close(child.stdoutRead);
    child.stdoutRead = -1;
  }
  return child;
}

struct sFinished {
  int status = -1;  // as waitpid gives it
  Bytes out;
  Bytes err;
};

// Collects standard output until the child ends; a child still running at its time limit is
// killed and fails the test, so that a regression cannot stop the suite.
sFinished Finish(sChild& child, const sChildSetup& setup) {
  using Clock = std::chrono::steady_clock;
  sFinished finished;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(setup.limits.seconds);
  if (child.stdoutRead >= 0) {
    char buffer[4096];
    while (Clock::now() < deadline) {
      struct pollfd p = {child.stdoutRead, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      const ssize_t got = read(child.stdoutRead, buffer, sizeof buffer);
      if (got <= 0) break;
      finished.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.stdoutRead);
  }
  sChildLimits rest = setup.limits;
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
  rest.seconds = std::max(1, static_cast<int>(left.count()) + 1);
  finished.status = WaitForChild(child.pid, rest, "kutsel " + setup.argument);
  finished.err = ReadFileBytes(setup.dir->path() + "/.stderr");
  std::remove((setup.dir->path() + "/.stderr").c_str());
  return finished;
}

sFinished RunKutselWith(const sChildSetup& setup) {
  sChild child = StartKutsel(setup);
  return Finish(child, setup);
}

// Reads what is left on the child's standard input pipe once the child has gone.
Bytes Remaining(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  Bytes left;
  char buffer[256];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) left.append(buffer, static_cast<size_t>(got));
  return left;
}

int ExitCode(const sFinished& f) { return WIFEXITED(f.status) ? WEXITSTATUS(f.status) : -1; }

std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.path().c_str());
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

bool IsRegularFileNotLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

mode_t PermissionBits(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::int64_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

const char kFinished[] = "wav切り貼りが終了しました。";
const Bytes kPreviousOutput = "the previous output, which must survive";

}  // namespace

TEST(Faults, ALinkAtTheOutputNameIsReplacedNeverWrittenThrough) {
  const sSong song;
  const Bytes cutList = "1,2\n";
  struct {
    const char* shows;
    const char* link;  // shell command run in the directory, with $ELSE a file elsewhere
  } cases[] = {
      // A second name of the wav or the cut list is refused instead (identity_test.cpp).
      {"symbolic link to the wav", "ln -s song.wav song_kt.wav"},
      {"symbolic link to the cut list", "ln -s song.ktl song_kt.wav"},
      {"hard link to a file elsewhere", "ln \"$ELSE\" song_kt.wav"},
      {"symbolic link to a file elsewhere", "ln -s \"$ELSE\" song_kt.wav"},
      {"symbolic link to nowhere", "ln -s nowhere/at/all song_kt.wav"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TempDir elsewhere;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", cutList);
    WriteFileBytes(elsewhere / "target", kPreviousOutput);
    ASSERT_EQ(
        RunShell("cd '" + dir.path() + "' && ELSE='" + (elsewhere / "target") + "' && " + c.link),
        0);
    sChildSetup setup;
    setup.dir = &dir;
    const sFinished r = RunKutselWith(setup);
    EXPECT_EQ(ExitCode(r), 0) << c.shows;
    EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine())
        << c.shows;
    EXPECT_TRUE(IsRegularFileNotLink(dir / "song_kt.wav")) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), song.Spliced(1, 2)) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "song.wav"), song.Wave()) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "song.ktl"), cutList) << c.shows;
    EXPECT_EQ(ReadFileBytes(elsewhere / "target"), kPreviousOutput) << c.shows;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"song.wav", "song.ktl", "song_kt.wav"}))
        << c.shows;
  }
}

TEST(Faults, AnOutputNameUpToTheLongestAllowedIsWrittenAndOneLongerIsRefusedAtOnce) {
  const sSong song;
  struct {
    const char* shows;
    std::size_t baseLength;
    int code;
    Bytes expectedOut;
    std::size_t namesAfter;
  } cases[] = {
      // 248 + "_kt.wav" is 255 bytes, the longest name: the temporary name must be shorter.
      {"the longest name", 248, 0, Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished), 3},
      // One byte more can never be renamed onto: refused before a byte of it is written.
      {"one byte longer", 249, 1,
       Lines({"cFrom = 1", "cTo = 2"}) + Line("出力ファイルが開けませんでした。"), 2},
  };
  for (const auto& c : cases) {
    const std::string base(c.baseLength, 'n');
    TempDir dir;
    WriteFileBytes(dir / (base + ".wav"), song.Wave());
    WriteFileBytes(dir / (base + ".ktl"), "1,2\n");
    sChildSetup setup;
    setup.dir = &dir;
    setup.argument = base + ".wav";
    const sFinished r = RunKutselWith(setup);
    EXPECT_EQ(ExitCode(r), c.code) << c.shows;
    EXPECT_CONSOLE_EQ(r.out, c.expectedOut + PromptLine()) << c.shows;
    EXPECT_EQ(Names(dir).size(), c.namesAfter) << c.shows << ": no temporary file left";
    if (c.code == 0) {
      EXPECT_EQ(ReadFileBytes(dir / (base + "_kt.wav")), song.Spliced(1, 2));
    }
  }
}

TEST(Faults, ReplacedOutputsKeepTheirPermissionsAndNewOnesFollowTheUmask) {
  struct {
    const char* shows;
    bool previous;
    mode_t previousMode;
    mode_t umask;
    mode_t expected;
  } cases[] = {
      {"new file, umask 022", false, 0, 022, 0644},
      {"new file, umask 077", false, 0, 077, 0600},
      {"replaced file keeps 0640", true, 0640, 022, 0640},
      {"replaced file keeps 0604 under umask 077", true, 0604, 077, 0604},
      {"set-user-ID and sticky bits are not carried", true, 05755, 022, 0755},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", sSong().Wave());
    WriteFileBytes(dir / "song.ktl", "0,1\n");
    if (c.previous) {
      WriteFileBytes(dir / "song_kt.wav", kPreviousOutput);
      chmod((dir / "song_kt.wav").c_str(), c.previousMode);
    }
    sChildSetup setup;
    setup.dir = &dir;
    setup.umask = c.umask;
    const sFinished r = RunKutselWith(setup);
    EXPECT_EQ(ExitCode(r), 0) << c.shows;
    EXPECT_EQ(PermissionBits(dir / "song_kt.wav"), c.expected) << c.shows;
  }
}

TEST(Faults, FailedRunsLeaveThePreviousOutputAndNoTemporaryFile) {
  const sSong song;
  const Bytes echo = Lines({"cFrom = 0", "cTo = 6"});
  struct {
    const char* shows;
    const char* prepare;  // shell command run in the directory first
    std::uint64_t fileSizeLimit;
    Bytes expectedOut;
    std::set<std::string> names;  // the folder afterwards
  } cases[] = {
      {"a directory at the output name",
       "rm song_kt.wav && mkdir song_kt.wav",
       sChildLimits().fileBytes,
       echo + Line("出力ファイルが開けませんでした。"),
       {"song.wav", "song.ktl", "song_kt.wav"}},
      {"a file-size limit below the output",
       "ln song_kt.wav other-link",
       1000,
       echo + Line("出力ファイルの書き込みに失敗しました。"),
       {"song.wav", "song.ktl", "song_kt.wav", "other-link"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", "0,6\n");
    WriteFileBytes(dir / "song_kt.wav", kPreviousOutput);
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && " + c.prepare), 0);
    sChildSetup setup;
    setup.dir = &dir;
    setup.limits.fileBytes = c.fileSizeLimit;
    const sFinished r = RunKutselWith(setup);
    EXPECT_EQ(ExitCode(r), 1) << c.shows << " (a signal would be " << r.status << ")";
    EXPECT_CONSOLE_EQ(r.out, c.expectedOut + PromptLine()) << c.shows;
    EXPECT_TRUE(OnlyDetailLines(r.err)) << c.shows << ": " << r.err;
    EXPECT_EQ(Names(dir), c.names) << c.shows;
    if (IsRegularFileNotLink(dir / "song_kt.wav")) {
      EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), kPreviousOutput) << c.shows;
    }
  }
}

// A long output of silence (a span far past the end of a short input) gives a signal time to
// arrive in the middle of the write. The file-size limit stops a run the signal failed to end
// long before the 3.6 GB are written, so a regression fails fast and fills no disk; the limit is
// far above the few MiB written before the signal is sent.
class Interrupted : public testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "song.wav", sSong().Wave());
    WriteFileBytes(dir_ / "song.ktl", "0,9000000\n");  // 3.6 GB
    WriteFileBytes(dir_ / "song_kt.wav", kPreviousOutput);
    setup_.limits.fileBytes = std::uint64_t{512} << 20;
  }

  // Starts the run and returns once its temporary file holds a few MiB.
  sChild StartAndWaitForTheWrite() {
    setup_.dir = &dir_;
    sChild child = StartKutsel(setup_);
    for (int i = 0; i < 3000; ++i) {
      for (const std::string& name : Names(dir_)) {
        if (name.rfind("song_kt.wav.", 0) == 0 && SizeOf(dir_ / name) > (4 << 20)) return child;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the temporary output never grew";
    return child;
  }

  TempDir dir_;
  sChildSetup setup_;
};

// Every signal whose default action ends a process and that can be caught, the real-time ones
// included, found by that rule from what this system defines. SIGPIPE and SIGXFSZ are left
// out: the program ignores them so that they show as failed writes instead.
std::vector<int> EndingSignals() {
  const std::set<int> leaveTheProcessRunning = {SIGKILL,  SIGSTOP, SIGCHLD, SIGCONT,
                                                SIGTSTP,  SIGTTIN, SIGTTOU, SIGURG,
                                                SIGWINCH, SIGPIPE, SIGXFSZ};
  std::vector<int> ending;
  for (int s = 1; s <= SIGRTMAX; ++s) {
    struct sigaction current;
    // The C library keeps a few numbers below SIGRTMIN for itself and refuses them.
    if (leaveTheProcessRunning.count(s) == 0 && sigaction(s, nullptr, &current) == 0) {
      ending.push_back(s);
    }
  }
  return ending;
}

TEST_F(Interrupted, EveryEndingSignalRemovesTheTemporaryFileAndEndsByThatSignal) {
  const std::vector<int> ending = EndingSignals();
  // The rule must not leave out a signal the system names, or the loop below would not send it.
  for (int named : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGABRT, SIGBUS, SIGSEGV, SIGTRAP,
                    SIGSYS, SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
    ASSERT_NE(std::find(ending.begin(), ending.end(), named), ending.end()) << named;
  }
  for (int signalNumber : ending) {
    sChild child = StartAndWaitForTheWrite();
    kill(child.pid, signalNumber);
    const sFinished r = Finish(child, setup_);
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == signalNumber)
        << "signal " << signalNumber << ", status " << r.status;
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"song.wav", "song.ktl", "song_kt.wav"}))
        << "signal " << signalNumber;
    EXPECT_EQ(ReadFileBytes(dir_ / "song_kt.wav"), kPreviousOutput) << "signal " << signalNumber;
    EXPECT_TRUE(OnlyDetailLines(r.err)) << "signal " << signalNumber;
    // A file one signal left must not pass for the next run's, nor fail the next row.
    for (const std::string& name : Names(dir_)) {
      if (name.rfind("song_kt.wav.", 0) == 0) std::remove((dir_ / name).c_str());
    }
  }
}

TEST_F(Interrupted, AKilledRunLeavesOnlyANamedTemporaryFile) {
  sChild child = StartAndWaitForTheWrite();
  kill(child.pid, SIGKILL);
  Finish(child, setup_);
  EXPECT_EQ(ReadFileBytes(dir_ / "song_kt.wav"), kPreviousOutput);
  std::set<std::string> left = Names(dir_);
  ASSERT_EQ(left.size(), 4u);
  for (const char* kept : {"song.wav", "song.ktl", "song_kt.wav"}) left.erase(kept);
  EXPECT_EQ(left.begin()->rfind("song_kt.wav.", 0), 0u) << *left.begin();
}

// The calls that force files and names to the disk, in order, as strace -y shows them: F an
// fsync of the temporary file, R the rename, D an fsync of the output's folder.
std::string DiskOrder(const Bytes& trace, const std::string& folder) {
  std::string order;
  for (const std::string& line : TextLines(trace)) {
    if (line.rfind("rename", 0) == 0) {
      order += 'R';
    } else if (line.find("<" + folder + "/song_kt.wav.") != std::string::npos) {
      order += 'F';
    } else if (line.find("<" + folder + ">") != std::string::npos) {
      order += 'D';
    } else if (!line.empty()) {
      order += '?';
    }
  }
  return order;
}

TEST(Faults, TheFileIsForcedThenRenamedThenItsFolderSyncedAndAFailedRunForcesNothing) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  const sSong song;
  const Bytes echo = Lines({"cFrom = 0", "cTo = 6"});
  const Bytes writeFailed = Line("出力ファイルの書き込みに失敗しました。");
  struct {
    const char* shows;
    const char* strace;  // more strace options: faults injected into the syncs
    const char* limit;   // a command the program runs under
    int code;
    Bytes expectedOut;
    const char* order;
    bool newOutput;  // the new output under the name afterwards, else the previous one
  } cases[] = {
      {"a run that succeeds", "", "", 0, echo + Line(kFinished), "FRD", true},
      {"a folder its file system cannot sync", "-e inject=fsync:error=EINVAL:when=2", "", 0,
       echo + Line(kFinished), "FRD", true},
      // The rename has happened: the new file stands, but the run cannot say it is on the disk.
      {"an I/O error syncing the folder", "-e inject=fsync:error=EIO:when=2", "", 1,
       echo + writeFailed, "FRD", true},
      {"an I/O error forcing the file", "-e inject=fsync:error=EIO:when=1", "", 1,
       echo + writeFailed, "F", false},
      {"a write that fails", "", "prlimit --fsize=1000 --", 1, echo + writeFailed, "", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TempDir logs;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", "0,6\n");
    WriteFileBytes(dir / "song_kt.wav", kPreviousOutput);
    // The leak checker of the sanitizer build cannot run under a tracer.
    const int code = RunShell("cd '" + dir.path() +
                              "' && ASAN_OPTIONS=detect_leaks=0 strace -qq "
                              "-y -e signal=none -e trace=fsync,fdatasync,rename,renameat,"
                              "renameat2 " +
                              c.strace + " -o '" + (logs / "trace") + "' " + c.limit +
                              " '" KUTSEL_PROGRAM "' song.wav </dev/null >'" + (logs / "out") +
                              "' 2>'" + (logs / "err") + "'");
    EXPECT_EQ(code, c.code) << c.shows << ": " << ReadFileBytes(logs / "err");
    EXPECT_CONSOLE_EQ(ReadFileBytes(logs / "out"), c.expectedOut + PromptLine()) << c.shows;
    EXPECT_EQ(DiskOrder(ReadFileBytes(logs / "trace"), dir.path()), c.order)
        << c.shows << "\n"
        << ReadFileBytes(logs / "trace");
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"),
              c.newOutput ? song.Spliced(0, 6) : kPreviousOutput)
        << c.shows;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"song.wav", "song.ktl", "song_kt.wav"}))
        << c.shows;
  }
}

// A power cut the moment the run has exited (RunBeforeAPowerCut): the journal commits on its own
// only every 300 s there, so nothing but the run's own syncs reach the copy.
TEST(Faults, APowerCutRightAfterSuccessKeepsTheNewOutputAndNoTemporaryFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a loop-device image needs root";
  for (const char* tool : {"mkfs.ext4", "mount", "umount", "losetup"}) {
    if (!HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const sSong song;
  TempDir work;
  WriteFileBytes(work / "song.wav", song.Wave());
  WriteFileBytes(work / "song.ktl", "1,2\n");
  const int code = RunBeforeAPowerCut(
      work.path(),
      "cp song.wav song.ktl disk/ && printf previous > disk/song_kt.wav && sync && "
      "(cd disk && '" KUTSEL_PROGRAM "' song.wav </dev/null >/dev/null)",
      "ls -A copy > names && cp copy/song_kt.wav after.wav");
  if (code == 77) GTEST_SKIP() << "no loop device could be mounted here";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes(work / "names"), "lost+found\nsong.ktl\nsong.wav\nsong_kt.wav\n");
  EXPECT_EQ(ReadFileBytes(work / "after.wav"), song.Spliced(1, 2));
}

TEST(Faults, TheConsoleNeverStopsTheJob) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "song.ktl", "1,2\n");

  sChildSetup closedStdout;
  closedStdout.dir = &dir;
  closedStdout.stdoutReaderClosed = true;
  const sFinished closed = RunKutselWith(closedStdout);
  EXPECT_EQ(ExitCode(closed), 0) << "a closed standard output, status " << closed.status;
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), song.Spliced(1, 2));
  EXPECT_EQ(closed.err, "");
}

TEST(Faults, TheFinalWaitTakesExactlyOneByte) {
  TempDir dir;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "xyz\nmore\n", 9), 9);
  close(in[1]);
  sChildSetup setup;
  setup.dir = &dir;
  setup.stdinFd = in[0];
  RunKutselWith(setup);  // no song.wav: a failed run, then the same final wait as every run
  EXPECT_EQ(Remaining(in[0]), "yz\nmore\n");
  close(in[0]);
}

TEST(Faults, OnlyARegularFileIsReadAsTheWav) {
  struct {
    const char* shows;
    const char* make;
  } cases[] = {
      {"a FIFO", "mkfifo song.wav"},
      {"a device", "ln -s /dev/zero song.wav"},
      {"a directory", "mkdir song.wav"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.ktl", "0,1\n");
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && " + c.make), 0);
    sChildSetup setup;
    setup.dir = &dir;
    const sFinished r = RunKutselWith(setup);
    EXPECT_EQ(ExitCode(r), 1) << c.shows;
    EXPECT_CONSOLE_EQ(r.out, Line("wavファイルが開けませんでした。") + PromptLine()) << c.shows;
  }
}

namespace {

// The offsets of the positioned reads of song.wav in a trace (strace -y -e trace=pread64), in
// the order of every pread64 of the run, or -1 for one of another file: the place of a read in
// this list is the N of strace's inject=pread64:when=N.
std::vector<long long> ReadOffsets(const Bytes& trace) {
  std::vector<long long> offsets;
  for (const std::string& line : TextLines(trace)) {
    if (line.rfind("pread64(", 0) != 0) continue;
    const std::size_t end = line.rfind(") = ");
    const std::size_t comma = line.rfind(", ", end);
    const bool wav = line.find("/song.wav>") != std::string::npos;
    offsets.push_back(wav && end != std::string::npos && comma != std::string::npos
                          ? std::atoll(line.c_str() + comma + 2)
                          : -1);
  }
  return offsets;
}

}  // namespace

TEST(Faults, AReadErrorInTheHeaderSaysWhyAndOneAfterTheAudioChangesNothing) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  // The header is read a block of 64 KiB at a time: the audio is longer than a block, so that
  // what follows it is a read of its own, and a JUNK chunk longer than a block stands before
  // the format chunk, so that the walk's read of it is one too.
  sSong song;
  song.audio = CountingBytes(100000 * 4);
  const Bytes fmt = MakeWave(song.format, "").substr(12, 24);
  const Bytes junk = "JUNK" + Le32(70000) + Bytes(70000, '\0');
  const Bytes listAfter = "LIST" + Le32(8) + "INFOtail";
  const Bytes body = "WAVE" + junk + fmt + "data" +
                     Le32(static_cast<std::uint32_t>(song.audio.size())) + song.audio + listAfter;
  const Bytes walked = "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
  const long long formatAt = 12 + 8 + 70000;
  const long long afterAudio = formatAt + 24 + 8 + static_cast<long long>(song.audio.size());
  const Bytes readFailed = Line("wavファイルの読み込みに失敗しました。");
  const Bytes why = "kutsel: song.wav: Input/output error\n";
  const Bytes finished = Lines({"cFrom = 1", "cTo = 2"}) + Line(kFinished) + PromptLine();
  struct {
    const char* shows;
    const Bytes& wave;
    const char* options;
    long long failingRead;  // the offset of the first read of the wav that is to fail
    int code;
    Bytes out, err;
  } cases[] = {
      {"the header's first read", walked, "-s", 0, 1, readFailed + PromptLine(), why},
      {"the walk's read of the format chunk", walked, "-s", formatAt, 1, readFailed + PromptLine(),
       why},
      {"the same in a dry run", walked, "-n -s", formatAt, 1, readFailed, why},
      {"a chunk header after the audio", walked, "-s", afterAudio, 0, finished, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TempDir logs;
    WriteFileBytes(dir / "song.wav", c.wave);
    WriteFileBytes(dir / "song.ktl", "1,2\n");
    // The leak checker of the sanitizer build cannot run under a tracer.
    const std::string run = "cd '" + dir.path() +
                            "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -y -e signal=none "
                            "-e trace=pread64 -o '" +
                            (logs / "trace") + "' ";
    const std::string program = " '" KUTSEL_PROGRAM "' " + std::string(c.options) +
                                " song.wav </dev/null >'" + (logs / "out") + "' 2>'" +
                                (logs / "err") + "'";
    // A run without the fault says which read is the one at that offset.
    ASSERT_EQ(RunShell(run + program), 0) << c.shows;
    const std::vector<long long> offsets = ReadOffsets(ReadFileBytes(logs / "trace"));
    const auto read = std::find(offsets.begin(), offsets.end(), c.failingRead);
    ASSERT_NE(read, offsets.end()) << c.shows << ": no read at " << c.failingRead;
    std::remove((dir / "song_kt.wav").c_str());

    const std::string inject =
        "-e inject=pread64:error=EIO:when=" + std::to_string(read - offsets.begin() + 1);
    EXPECT_EQ(RunShell(run + inject + program), c.code) << c.shows;
    EXPECT_CONSOLE_EQ(ReadFileBytes(logs / "out"), c.out) << c.shows;
    EXPECT_EQ(ReadFileBytes(logs / "err"), c.err) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), c.code == 0 ? song.Spliced(1, 2) : "") << c.shows;
  }
}

TEST(Faults, CutListsAndHeadersCannotMakeMemoryGrow) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "the sanitizer build cannot run under RLIMIT_AS";
  const sSong song;
  Bytes hugeFormat = MakeWave(song.format, "");
  hugeFormat.replace(16, 4, Le32(0x7FFFFFFF));
  Bytes bigFormat = MakeWave(song.format, "");
  bigFormat.replace(16, 4, Le32(1 << 20));
  struct {
    const char* shows;
    Bytes wave;
    const char* makeCutList;  // shell command
    Bytes expectedOut;
    int code;
  } cases[] = {
      // The largest cut list made here is 1 GiB (sparse): its maker's file-size limit.
      {"a 1 GiB cut list without a line feed", song.Wave(), "truncate -s 1G song.ktl",
       Line(kFinished), 0},
      {"a field of 300 MB before its comma", song.Wave(),
       "printf 1.5 > song.ktl && truncate -s 300M song.ktl && printf ',2\\n' >> song.ktl",
       Lines({"cFrom = 1.5", "cTo = 2"}) + Line(kFinished), 0},
      {"a format chunk that claims 2 GiB", hugeFormat, "echo 0,1 > song.ktl",
       Line("wavファイルのフォーマットエラー(fmt)です。"), 2},
      {"a 1 MiB format chunk the file does not hold", bigFormat, "echo 0,1 > song.ktl",
       Line("wavファイルのフォーマットエラー(data)です。"), 2},
      {"more spans than memory can hold", song.Wave(), "yes 0,0 | head -n 12000000 > song.ktl",
       Line("ktlファイルが開けませんでした。"), 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", c.wave);
    sChildLimits maker;
    maker.fileBytes = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && " + c.makeCutList, maker), 0) << c.shows;
    sChildSetup setup;
    setup.dir = &dir;
    setup.addressSpaceLimit = 96 << 20;
    const sFinished r = RunKutselWith(setup);
    EXPECT_EQ(ExitCode(r), c.code) << c.shows << ", status " << r.status;
    EXPECT_CONSOLE_EQ(r.out, c.expectedOut + PromptLine()) << c.shows;
    EXPECT_TRUE(OnlyDetailLines(r.err)) << c.shows;
    if (c.code != 0) {
      EXPECT_FALSE(PathExists(dir / "song_kt.wav")) << c.shows;
    }
  }
}
