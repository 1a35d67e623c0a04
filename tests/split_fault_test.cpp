// Faults provoked for real around a split's set of files: a full disk at each file, ending
// signals at random moments, SIGKILL and the run after it, a second run on the same set, a
// failed sync and failed renames injected with strace, and a descriptor limit far below the
// number of files. Before the first rename every fault leaves the old set whole and nothing of
// the run's own; after it, a rename that failed is reported, never a success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "test_support_posix.h"

namespace {

const char kFinished[] = "wav切り貼りが終了しました。";
const char kOpenFailed[] = "出力ファイルが開けませんでした。";
const char kWriteFailed[] = "出力ファイルの書き込みに失敗しました。";

// 8 kHz 16-bit mono: a second is 16,000 bytes, four pages with its header.
sFixtureFormat Format8k() {
  sFixtureFormat format;
  format.channels = 1;
  format.sampleRate = 8000;
  format.byteRate = 16000;
  format.blockAlign = 2;
  return format;
}

// A folder with song.wav and a cut list of count one-second spans, and out/ holding an earlier
// split of it, each file "old N".
class SetFolder {
 public:
  explicit SetFolder(int count, int seconds = 0) : count_(count) {
    const int length = seconds > 0 ? seconds : count;
    WriteFileBytes(dir_ / "song.wav", MakeWave(Format8k(), CountingBytes(16000 * length)));
    Bytes list;
    const double each = static_cast<double>(length) / count;
    for (int i = 0; i < count; ++i) {
      char span[64];
      std::snprintf(span, sizeof span, "%.6g,%.6g\n", i * each, (i + 1) * each);
      list += span;
    }
    WriteFileBytes(dir_ / "song.ktl", list);
    MakeDirectory(out());
  }

  std::string out() const { return dir_ / "out"; }
  std::string File(int i) const {
    char name[32];
    std::snprintf(name, sizeof name, "/song_kt_%0*d.wav", count_ >= 1000 ? 4 : 3, i + 1);
    return out() + name;
  }
  void WriteOldSet() const {
    for (int i = 0; i < count_; ++i) WriteFileBytes(File(i), "old " + std::to_string(i));
  }

  // Each file: 'o' its old bytes, 'n' the new ones, '-' none, '?' anything else; then '+' for
  // every other name in out/ (a temporary file, the lock).
  std::string State() const {
    std::string state;
    for (int i = 0; i < count_; ++i) {
      const Bytes now = ReadFileBytes(File(i));
      state += !PathExists(File(i))                ? '-'
               : now == "old " + std::to_string(i) ? 'o'
               : now.rfind("RIFF", 0) == 0         ? 'n'
                                                   : '?';
    }
    const std::string listing = dir_ / "listing";
    RunShell("ls -A '" + out() + "' > '" + listing + "'");
    const std::size_t names = TextLines(ReadFileBytes(listing)).size();
    for (std::size_t i = static_cast<std::size_t>(count_); i < names; ++i) state += '+';
    return state;
  }

  const TempDir& dir() const { return dir_; }
  int count() const { return count_; }

 private:
  TempDir dir_;
  int count_;
};

// The command that splits the folder's song into out/, under strace with these options where any
// are given.
std::string SplitCommand(const SetFolder& folder, const std::string& strace = "") {
  std::string command = "cd '" + folder.dir().path() + "' && exec ";
  if (!strace.empty()) {
    command += "env ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null " + strace + " ";
  }
  return command + "'" KUTSEL_PROGRAM "' -y --split -o out song.wav </dev/null >run.out 2>run.err";
}

// A program started in the background, whose end is waited for within the test's limits.
class Background {
 public:
  explicit Background(const std::string& command) : limits_() {
    pid_ = fork();
    if (pid_ == 0) {
      LimitThisChild(limits_);
      for (int s = 1; s <= SIGRTMAX; ++s) signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~Background() {
    if (pid_ > 0) Wait();
  }

  pid_t pid() const { return pid_; }

  // The program strace runs, once it has started it; -1 until then.
  pid_t Traced() const {
    const Bytes list = ReadFileBytes("/proc/" + std::to_string(pid_) + "/task/" +
                                     std::to_string(pid_) + "/children");
    return list.empty() ? -1 : std::atoi(list.c_str());
  }

  int Wait() {
    const int status = WaitForChild(pid_, limits_, "a split in the background");
    pid_ = -1;
    return status;
  }

 private:
  sChildLimits limits_;
  pid_t pid_ = -1;
};

bool IsRoot() { return geteuid() == 0; }

}  // namespace

TEST(SplitFaults, AFullDiskAtEachFileLeavesTheOldSetWholeAndNothingElse) {
  if (!IsRoot()) GTEST_SKIP() << "mounting a tmpfs of a given size needs root";
  constexpr int kFiles = 4;
  // out/ is a tmpfs of so many pages that the run's disk fills in the middle of file k: the old
  // files take a page each, the lock file one, each new file four.
  for (int k = 0; k <= kFiles; ++k) {
    SetFolder folder(kFiles);
    const int pages = kFiles + 1 + 4 * k + (k < kFiles ? 2 : 0);
    if (RunShell("mount -t tmpfs -o size=" + std::to_string(pages * 4) + "k tmpfs '" +
                 folder.out() + "'") != 0) {
      GTEST_SKIP() << "no tmpfs could be mounted here";
    }
    folder.WriteOldSet();
    const int code = RunShell(SplitCommand(folder));
    const std::string state = folder.State();
    const Bytes out = ReadFileBytes(folder.dir() / "run.out");
    RunShell("umount '" + folder.out() + "'");
    if (k == kFiles) {
      EXPECT_EQ(code, 0) << "room for every file";
      EXPECT_EQ(state, "nnnn");
      continue;
    }
    EXPECT_EQ(code, 1) << "full at file " << k;
    EXPECT_EQ(state, "oooo") << "full at file " << k << " (+: a file of the run left)";
    EXPECT_NE(Utf8FromSjis(out).find(kWriteFailed), std::string::npos) << k << ": " << out;
    EXPECT_NE(ReadFileBytes(folder.dir() / "run.err").find("No space left on device"),
              std::string::npos)
        << k;
  }
}

TEST(SplitFaults, AnEndingSignalAtAnyMomentLeavesOneWholeSetAndNothingElse) {
  // 1,000 files of a tenth of a second: long enough to be caught anywhere in it.
  SetFolder folder(1000, 100);
  folder.WriteOldSet();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunShell(SplitCommand(folder)), 0);
  const auto took = std::chrono::steady_clock::now() - started;
  std::mt19937 random(20261224);
  int before = 0;
  int after = 0;
  for (int round = 0; round < 24; ++round) {
    folder.WriteOldSet();
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    const int signalNumber = signals[round % 3];
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) *
                       static_cast<int>(random() % 100) / 100;
    std::remove((folder.dir() / "run.out").c_str());
    Background run("exec '" KUTSEL_PROGRAM "' -y --split -o '" + folder.out() + "' '" +
                   (folder.dir() / "song.wav") + "' > '" + (folder.dir() / "run.out") + "'");
    std::this_thread::sleep_for(delay);
    kill(run.pid(), signalNumber);
    const int status = run.Wait();
    const std::string state = folder.State();
    const Bytes out = Utf8FromSjis(ReadFileBytes(folder.dir() / "run.out"));
    const std::string shows = "signal " + std::to_string(signalNumber) + " after " +
                              std::to_string(delay.count()) + " us";
    if (state == std::string(1000, 'o')) {
      ++before;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << shows;
      EXPECT_EQ(out.find(kFinished), std::string::npos) << shows;
    } else {
      ++after;
      EXPECT_EQ(state, std::string(1000, 'n')) << shows << " (+: a file of the run left)";
      EXPECT_NE(out.find(kFinished), std::string::npos) << shows << ": a new set is a success";
    }
  }
  EXPECT_GT(before, 0) << "no signal came before the renames";
  std::printf("signals before the first rename: %d, after it or after the end: %d\n", before,
              after);
}

TEST(SplitFaults, AKilledRunsFilesAreAllRemovedByTheNextRunOnTheSet) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  SetFolder folder(5);
  folder.WriteOldSet();
  // Every file written and closed, the run waits before it forces them: SIGKILL then.
  Background killed(SplitCommand(folder, "-e trace=syncfs -e inject=syncfs:delay_enter=20000000"));
  ASSERT_TRUE(Eventually([&] { return folder.State() == "ooooo++++++"; })) << folder.State();
  ASSERT_TRUE(Eventually([&] { return killed.Traced() > 0; }));
  kill(killed.Traced(), SIGKILL);
  killed.Wait();
  EXPECT_EQ(folder.State(), "ooooo++++++") << "five temporary files and the set's lock";
  // The next run writes fewer files, and still removes all that the killed one left.
  WriteFileBytes(folder.dir() / "song.ktl", "0,1\n1,2\n");
  ASSERT_EQ(RunShell(SplitCommand(folder)), 0) << ReadFileBytes(folder.dir() / "run.err");
  EXPECT_EQ(folder.State(), "nnooo");
}

TEST(SplitFaults, ASecondRunOnTheSameSetIsRefusedAndTheFirstGoesOn) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  SetFolder folder(3);
  folder.WriteOldSet();
  Background first(SplitCommand(folder, "-e trace=syncfs -e inject=syncfs:delay_enter=3000000"));
  ASSERT_TRUE(Eventually([&] { return folder.State() == "ooo++++"; })) << folder.State();
  const std::string second =
      "cd '" + folder.dir().path() + "' && '" KUTSEL_PROGRAM "' -y --split -o out song.wav "
      "</dev/null >second.out 2>second.err";
  EXPECT_EQ(RunShell(second), 1);
  EXPECT_CONSOLE_EQ(ReadFileBytes(folder.dir() / "second.out"),
                    Lines({"cFrom = 0", "cTo = 1", "cFrom = 1", "cTo = 2", "cFrom = 2",
                           "cTo = 3"}) +
                        Line(kOpenFailed));
  EXPECT_EQ(ReadFileBytes(folder.dir() / "second.err"),
            "kutsel: out/song_kt.kutsel-lock: another kutsel run is writing this output\n");
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(folder.State(), "nnn");
}

TEST(SplitFaults, FailedSyncsAndRenamesKeepTheOldSetOrSayWhatWasReplaced) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  struct {
    const char* shows;
    const char* inject;
    int code;
    const char* message;
    const char* state;
  } cases[] = {
      {"the files cannot be forced", "-e inject=syncfs:error=EIO", 1, kWriteFailed, "ooooo"},
      {"the first rename is refused", "-e inject=rename:error=EIO:when=1", 1, kOpenFailed,
       "ooooo"},
      {"the third rename is refused", "-e inject=rename:error=EIO:when=3", 1, kOpenFailed,
       "nnonn"},
  };
  for (const auto& c : cases) {
    SetFolder folder(5);
    folder.WriteOldSet();
    EXPECT_EQ(RunShell(SplitCommand(folder, c.inject)), c.code) << c.shows;
    EXPECT_EQ(folder.State(), c.state) << c.shows << " (+: a file of the run left)";
    EXPECT_NE(Utf8FromSjis(ReadFileBytes(folder.dir() / "run.out")).find(c.message),
              std::string::npos)
        << c.shows;
    const std::string err = Utf8FromSjis(ReadFileBytes(folder.dir() / "run.err"));
    if (std::string(c.state) == "nnonn") {
      EXPECT_EQ(err, "※新しくなったファイル：out/song_kt_001.wav, out/song_kt_002.wav, "
                     "out/song_kt_004.wav, out/song_kt_005.wav\n"
                     "※前のままのファイル：out/song_kt_003.wav\n"
                     "kutsel: out/song_kt_003.wav: Input/output error\n")
          << c.shows;
    } else {
      EXPECT_NE(err.find("Input/output error"), std::string::npos) << c.shows << ": " << err;
    }
  }
}

TEST(SplitFaults, ThousandsOfFilesNeedOnlyAFewDescriptors) {
  SetFolder folder(2000, 20);
  ASSERT_EQ(RunShell("ulimit -n 16 && " + SplitCommand(folder)), 0)
      << ReadFileBytes(folder.dir() / "run.err");
  EXPECT_EQ(folder.State(), std::string(2000, 'n'));
}

TEST(SplitFaults, AFolderAtOneOfTheNamesRefusesTheSetBeforeAnythingIsWritten) {
  SetFolder folder(4);
  folder.WriteOldSet();
  ASSERT_EQ(std::remove(folder.File(2).c_str()), 0);
  MakeDirectory(folder.File(2));
  EXPECT_EQ(RunShell(SplitCommand(folder)), 1);
  EXPECT_EQ(folder.State(), "oo?o") << "(+: a file of the run left)";
  EXPECT_NE(Utf8FromSjis(ReadFileBytes(folder.dir() / "run.out")).find(kOpenFailed),
            std::string::npos);
}
