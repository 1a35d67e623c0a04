// What makes a replaced output durable, provoked for real: a folder that cannot be opened for its
// sync (a search-only folder, injected EMFILE and EACCES), a signal that arrives after the
// rename, two runs on one output, a killed run's leftover, and the replaced file's owner, group
// and mode. Faults are injected with strace where the system gives no other way; every child has
// a file-size limit and is killed if it outlives its deadline.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "splice/messages.h"
#include "test_support.h"
#include "test_support_posix.h"

namespace {

// Started with KUTSEL_COMMIT_IN set to a folder (under strace, by a test below), this program
// replaces out.wav there through the files' own calls and prints how the commit ended, the
// reason's code and the file it names; then it ends before any test runs.
const bool kIsCommitChild = [] {
  const char* folder = std::getenv("KUTSEL_COMMIT_IN");
  if (folder == nullptr) return false;
  sReplacement replacement;
  if (BeginReplacement(std::string(folder) + "/out.wav", replacement)) {
    std::fputs("new", replacement.stream.get());
    const eCommit ended = CommitReplacement(replacement);
    std::printf("%d %ld %s\n", static_cast<int>(ended), replacement.error.code,
                replacement.failedName.c_str());
  }
  std::fflush(stdout);
  std::_Exit(0);
}();

using Seconds = std::chrono::duration<double>;

struct sEnded {
  int status = -1;  // as waitpid gives it
  Bytes out;
};

int ExitCode(const sEnded& e) { return WIFEXITED(e.status) ? WEXITSTATUS(e.status) : -1; }

// A program started in a folder with standard input at its end, standard output and error into
// files of their own, every signal at its default, a file-size limit and no core files.
class Child {
 public:
  Child(const std::vector<std::string>& command, const std::string& dir, const TempDir& logs,
        const std::vector<std::string>& environment = {})
      : out_(logs / ("out" + std::to_string(++count_))) {
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    const int err = open((out_ + ".err").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int s = 1; s <= SIGRTMAX; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const struct rlimit fileSize = {512 << 20, 512 << 20};
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    setrlimit(RLIMIT_CORE, &noCore);
    umask(022);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    // The leak checker of the sanitizer build cannot run under a tracer.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) Wait();
  }

  pid_t pid() const { return pid_; }

  // The program strace runs, once it has started it; -1 until then.
  pid_t Traced() const {
    const std::string list = ReadFileBytes("/proc/" + std::to_string(pid_) + "/task/" +
                                           std::to_string(pid_) + "/children");
    return list.empty() ? -1 : std::atoi(list.c_str());
  }

  // Waits for the end; a child still there after a minute is killed, so that a regression fails
  // its test instead of stopping the suite.
  sEnded Wait() {
    sEnded ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid_, &ended.status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        if (Traced() > 0) kill(Traced(), SIGKILL);
        kill(pid_, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    ended.out = ReadFileBytes(out_);
    return ended;
  }

 private:
  static int count_;
  std::string out_;
  pid_t pid_ = -1;
};

int Child::count_ = 0;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = d ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  if (d) closedir(d);
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat info;
  std::memset(&info, 0, sizeof info);
  lstat(path.c_str(), &info);
  return info;
}

const std::set<std::string> kSongAndItsOutput = {"song.wav", "song.ktl", "song_kt.wav"};
const Bytes kPrevious = "the previous output";
const Bytes kEcho = Lines({"cFrom = 0", "cTo = 6"});
const char kFinished[] = "wav切り貼りが終了しました。";
const char kOpenFailed[] = "出力ファイルが開けませんでした。";
const char kWriteFailed[] = "出力ファイルの書き込みに失敗しました。";

// The song, its cut list and a previous output in dir.
void WriteSong(const std::string& dir, const Bytes& cutList = "0,6\n") {
  WriteFileBytes(dir + "/song.wav", sSong().Wave());
  WriteFileBytes(dir + "/song.ktl", cutList);
  WriteFileBytes(dir + "/song_kt.wav", kPrevious);
}

// The command that runs the program on dir's song, under strace with these options where any
// are given (the trace to logs/trace).
std::vector<std::string> Kutsel(const std::string& dir, const std::vector<std::string>& strace = {},
                                const TempDir* logs = nullptr) {
  std::vector<std::string> command;
  if (!strace.empty()) {
    command = {"strace", "-qq", "-f", "-e", "signal=none", "-o", *logs / "trace"};
    command.insert(command.end(), strace.begin(), strace.end());
  }
  command.push_back(KUTSEL_PROGRAM);
  command.push_back(dir + "/song.wav");
  return command;
}

// The user nobody, whom a root test runs the program as; null where there is none.
const struct passwd* Nobody() { return getpwnam("nobody"); }

// The words that run a command as nobody from root; empty where that cannot be done here.
std::vector<std::string> AsNobody() {
  const struct passwd* nobody = Nobody();
  if (geteuid() != 0 || nobody == nullptr || !HaveCommand("setpriv")) return {};
  return {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
          "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
}

// The calls of a trace (strace -y) that touch the folder or the output, in order: O an open of
// the folder, S a sync of the file system through the output under its final name, so after the
// rename, s one through the temporary name, before it, and D an fsync of the folder.
std::string FolderCalls(const Bytes& trace, const std::string& folder) {
  std::string calls;
  for (const std::string& line : TextLines(trace)) {
    if (line.find("openat(") != std::string::npos) {
      calls += "O";
    } else if (line.find("syncfs(") != std::string::npos) {
      calls += line.find("<" + folder + "/song_kt.wav>") != std::string::npos ? "S" : "s";
    } else if (line.find("fsync(") != std::string::npos) {
      calls += "D";
    }
  }
  return calls;
}

}  // namespace

TEST(Durability, AFolderThatCannotBeOpenedIsSyncedThroughItsFileSystemOrTheRunFails) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  struct {
    const char* shows;
    std::vector<std::string> inject;
    int code;
    const char* message;
  } cases[] = {
      {"no descriptor left (EMFILE)", {"-e", "inject=openat:error=EMFILE"}, 0, kFinished},
      {"no permission (EACCES)", {"-e", "inject=openat:error=EACCES"}, 0, kFinished},
      // The rename has happened: the new file stands, but the run cannot say it is on the disk.
      {"no descriptor, and the file system cannot be synced",
       {"-e", "inject=openat:error=EMFILE", "-e", "inject=syncfs:error=EIO"},
       1,
       kWriteFailed},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TempDir logs;
    WriteSong(dir.path());
    // Only the calls on the folder itself, or on the output's final name, are traced and
    // injected into: -P matches the path as the program passes it, or a descriptor's path.
    std::vector<std::string> strace = {
        "-y", "-P", dir.path(), "-P", dir / "song_kt.wav", "-e", "trace=openat,syncfs,fsync"};
    strace.insert(strace.end(), c.inject.begin(), c.inject.end());
    Child run(Kutsel(dir.path(), strace, &logs), dir.path(), logs);
    const sEnded ended = run.Wait();
    EXPECT_EQ(ExitCode(ended), c.code) << c.shows;
    EXPECT_CONSOLE_EQ(ended.out, kEcho + Line(c.message) + PromptLine()) << c.shows;
    EXPECT_EQ(FolderCalls(ReadFileBytes(logs / "trace"), dir.path()), "OS")
        << c.shows << "\n"
        << ReadFileBytes(logs / "trace");
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), sSong().Spliced(0, 6)) << c.shows;
    EXPECT_EQ(Names(dir.path()), kSongAndItsOutput) << c.shows;
  }
}

TEST(Durability, AFailedSyncOfTheRenameNamesTheFolderAndItsReason) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  TempDir logs;
  const std::string self = [] {
    char path[4096];
    const ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, got > 0 ? static_cast<std::size_t>(got) : 0);
  }();
  WriteFileBytes(dir / "out.wav", "old");
  Child run({"strace", "-qq", "-o", logs / "trace", "-P", dir.path(), "-P", dir / "out.wav", "-e",
             "trace=openat,syncfs", "-e", "inject=openat:error=EMFILE", "-e",
             "inject=syncfs:error=EIO", self},
            dir.path(), logs, {"KUTSEL_COMMIT_IN=" + dir.path()});
  const sEnded ended = run.Wait();
  EXPECT_EQ(ended.out, std::to_string(static_cast<int>(eCommit::kWriteFailed)) + " " +
                           std::to_string(EIO) + " " + dir.path() + "\n");
  EXPECT_EQ(ReadFileBytes(dir / "out.wav"), "new") << "the rename had happened";
}

TEST(Durability, ASearchOnlyFolderIsSyncedThroughItsFileSystem) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  // Root may open any folder; the program runs as nobody there, as itself elsewhere.
  const std::vector<std::string> user = AsNobody();
  if (geteuid() == 0 && user.empty()) GTEST_SKIP() << "no user nobody, or no setpriv, here";
  TempDir top;
  TempDir logs;
  const std::string dir = top / "w";
  MakeDirectory(dir);
  WriteSong(dir);
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(top.path().c_str(), 0711), 0);
    ASSERT_EQ(chown(dir.c_str(), Nobody()->pw_uid, Nobody()->pw_gid), 0);
  }
  ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
  std::vector<std::string> command = {"strace", "-qq",
                                      "-f",     "-y",
                                      "-o",     logs / "trace",
                                      "-P",     dir,
                                      "-P",     dir + "/song_kt.wav",
                                      "-e",     "trace=openat,syncfs,fsync"};
  command.insert(command.end(), user.begin(), user.end());
  command.insert(command.end(), {KUTSEL_PROGRAM, dir + "/song.wav"});
  Child run(command, "/", logs);
  const sEnded ended = run.Wait();
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(ExitCode(ended), 0);
  EXPECT_CONSOLE_EQ(ended.out, kEcho + Line(kFinished) + PromptLine());
  EXPECT_EQ(FolderCalls(ReadFileBytes(logs / "trace"), dir), "OS") << ReadFileBytes(logs / "trace");
  EXPECT_NE(ReadFileBytes(logs / "trace").find("EACCES"), std::string::npos)
      << "the folder refused to open for reading";
  EXPECT_EQ(ReadFileBytes(dir + "/song_kt.wav"), sSong().Spliced(0, 6));
  EXPECT_EQ(Names(dir), kSongAndItsOutput);
}

TEST(Durability, ASignalAfterTheRenameEndsTheRunOnlyOnceItsMessageIsOut) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  const Bytes output = sSong().Spliced(0, 6);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    TempDir logs;
    WriteSong(dir.path());
    // The second fsync is the folder's, after the rename: it waits two seconds to begin.
    Child run(Kutsel(dir.path(),
                     {"-e", "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=2"}, &logs),
              dir.path(), logs);
    ASSERT_TRUE(Eventually([&] { return ReadFileBytes(dir / "song_kt.wav") == output; }))
        << "the rename never came";
    ASSERT_GT(run.Traced(), 0);
    kill(run.Traced(), signalNumber);
    const sEnded ended = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signalNumber)
        << "signal " << signalNumber << ", status " << ended.status;
    EXPECT_CONSOLE_EQ(ended.out, kEcho + Line(kFinished)) << "signal " << signalNumber;
    EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), output) << "signal " << signalNumber;
    EXPECT_EQ(Names(dir.path()), kSongAndItsOutput) << "signal " << signalNumber;
  }
}

TEST(Durability, ASecondRunOnTheSameOutputIsRefusedAndTheFirstGoesOn) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  TempDir logs;
  WriteSong(dir.path());
  const Bytes output = sSong().Spliced(0, 6);
  const std::string temporary = TemporaryNameFor(dir / "song_kt.wav");
  // The first run's fsync of its finished temporary file waits three seconds to begin.
  Child first(Kutsel(dir.path(),
                     {"-e", "trace=fsync", "-e", "inject=fsync:delay_enter=3000000:when=1"}, &logs),
              dir.path(), logs);
  ASSERT_TRUE(Eventually([&] { return ReadFileBytes(temporary).size() == output.size(); }));
  Child second(Kutsel(dir.path()), dir.path(), logs);
  const sEnded refused = second.Wait();
  EXPECT_EQ(ExitCode(refused), 1);
  EXPECT_CONSOLE_EQ(refused.out, kEcho + Line(kOpenFailed) + PromptLine());
  EXPECT_EQ(ReadFileBytes(temporary), output) << "the first run's file is untouched";
  const sEnded done = first.Wait();
  EXPECT_EQ(ExitCode(done), 0);
  EXPECT_CONSOLE_EQ(done.out, kEcho + Line(kFinished) + PromptLine());
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), output);
  EXPECT_EQ(Names(dir.path()), kSongAndItsOutput);
}

TEST(Durability, AKilledRunsLeftoverIsClearedByTheNextRun) {
  TempDir dir;
  TempDir logs;
  WriteSong(dir.path(), "0,9000000\n");  // 3.6 GB of silence, stopped by the size limit
  const std::string temporary = TemporaryNameFor(dir / "song_kt.wav");
  Child killed(Kutsel(dir.path()), dir.path(), logs);
  ASSERT_TRUE(Eventually([&] { return StatOf(temporary).st_size > (4 << 20); }));
  EXPECT_EQ(StatOf(temporary).st_mode & 07777, 0600u) << "only its owner reads it while written";
  kill(killed.pid(), SIGKILL);
  killed.Wait();
  ASSERT_TRUE(PathExists(temporary));
  WriteFileBytes(dir / "song.ktl", "0,6\n");
  Child next(Kutsel(dir.path()), dir.path(), logs);
  const sEnded ended = next.Wait();
  EXPECT_EQ(ExitCode(ended), 0);
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), sSong().Spliced(0, 6));
  EXPECT_EQ(Names(dir.path()), kSongAndItsOutput);
}

TEST(Durability, TheReplacedFilesOwnerAndGroupAreKeptWhereTheSystemAllows) {
  const std::vector<std::string> user = AsNobody();
  if (user.empty()) GTEST_SKIP() << "needs root, the user nobody and setpriv";
  const uid_t nobody = Nobody()->pw_uid;
  const gid_t nogroup = Nobody()->pw_gid;
  struct {
    const char* shows;
    bool asNobody;
    uid_t previousOwner;
    gid_t previousGroup;
    uid_t owner;
    gid_t group;
  } cases[] = {
      {"root gives the new file the previous owner and group", false, nobody, nogroup, nobody,
       nogroup},
      {"a user who may not keeps the new file as the user's own", true, 0, 0, nobody, nogroup},
  };
  for (const auto& c : cases) {
    TempDir top;
    TempDir logs;
    const std::string dir = top / "w";
    MakeDirectory(dir);
    WriteSong(dir);
    ASSERT_EQ(chmod(top.path().c_str(), 0711), 0);
    ASSERT_EQ(chown(dir.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(chown((dir + "/song_kt.wav").c_str(), c.previousOwner, c.previousGroup), 0);
    ASSERT_EQ(chmod((dir + "/song_kt.wav").c_str(), 0640), 0);
    std::vector<std::string> command = c.asNobody ? user : std::vector<std::string>{};
    const std::vector<std::string> run = Kutsel(dir);
    command.insert(command.end(), run.begin(), run.end());
    Child child(command, dir, logs);
    const sEnded ended = child.Wait();
    EXPECT_EQ(ExitCode(ended), 0) << c.shows;
    const struct stat info = StatOf(dir + "/song_kt.wav");
    EXPECT_EQ(info.st_uid, c.owner) << c.shows;
    EXPECT_EQ(info.st_gid, c.group) << c.shows;
    EXPECT_EQ(info.st_mode & 07777, 0640u) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir + "/song_kt.wav"), sSong().Spliced(0, 6)) << c.shows;
  }
}

TEST(TemporaryFile, AFileThatIsNotProvablyALeftoverRefusesTheRunAndIsLeftAlone) {
  struct {
    const char* shows;
    const char* make;  // shell command in the folder; $T is the temporary name
    bool rootOnly;
  } cases[] = {
      {"a symbolic link to a file elsewhere", "echo kept > elsewhere && ln -s elsewhere \"$T\"",
       false},
      {"a second name of another file", "echo kept > elsewhere && ln elsewhere \"$T\"", false},
      {"a FIFO", "mkfifo \"$T\"", false},
      {"a folder", "mkdir \"$T\"", false},
      {"another user's file", "echo kept > \"$T\" && chown nobody \"$T\"", true},
  };
  for (const auto& c : cases) {
    if (c.rootOnly && (geteuid() != 0 || Nobody() == nullptr)) continue;
    TempDir dir;
    const std::string name = dir / "out.wav";
    const std::string temporary = TemporaryNameFor(name);
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && T='" + temporary + "' && " + c.make), 0);
    const struct stat before = StatOf(temporary);
    sReplacement refused;
    EXPECT_FALSE(BeginReplacement(name, refused)) << c.shows;
    EXPECT_EQ(refused.error.code, EEXIST) << c.shows;
    const struct stat after = StatOf(temporary);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.shows;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.shows;
    EXPECT_EQ(after.st_size, before.st_size) << c.shows;
    if (PathExists(dir / "elsewhere")) {
      EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "kept\n") << c.shows;
    }
    EXPECT_FALSE(PathExists(name)) << c.shows;
  }
}

TEST(TemporaryFile, ALockedOneRefusesTheRunAndAnUnlockedLeftoverMakesWayForAFreshOne) {
  TempDir dir;
  const std::string name = dir / "out.wav";
  const std::string temporary = TemporaryNameFor(name);
  WriteFileBytes(name, "old");
  chmod(name.c_str(), 0644);
  WriteFileBytes(temporary, "a killed run's bytes");

  // A live run holds its file with an open-file-description lock, which conflicts with the
  // replacement's own even inside this one process.
  const int held = open(temporary.c_str(), O_RDWR);
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &range), 0);
  sReplacement refused;
  EXPECT_FALSE(BeginReplacement(name, refused));
  EXPECT_EQ(refused.error.code, kAnotherRunIsWriting);
  EXPECT_EQ(SystemReasonText(refused.error), "another kutsel run is writing this output");
  EXPECT_EQ(ReadFileBytes(temporary), "a killed run's bytes");
  close(held);

  sReplacement replacement;
  ASSERT_TRUE(BeginReplacement(name, replacement));
  EXPECT_EQ(replacement.temporaryName, temporary);
  EXPECT_EQ(StatOf(temporary).st_size, 0) << "a fresh file in the leftover's place";
  EXPECT_EQ(StatOf(temporary).st_mode & 07777, 0600u);
  ASSERT_EQ(std::fwrite("new", 1, 3, replacement.stream.get()), 3u);
  EXPECT_EQ(CommitReplacement(replacement), eCommit::kReplaced);
  LeavePointOfNoReturn();
  EXPECT_EQ(ReadFileBytes(name), "new");
  EXPECT_EQ(StatOf(name).st_mode & 07777, 0644u) << "the replaced file's bits";
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.wav"});
}

TEST(TemporaryFile, LongNamesThatBeginAlikeGetNamesOfTheirOwn) {
  TempDir dir;
  const long longest = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  if (longest <= 0) GTEST_SKIP() << "this file system sets no longest name";
  const std::string base(static_cast<std::size_t>(longest) - 5, 'n');
  const std::string a = TemporaryNameFor(dir / (base + "a.wav"));
  const std::string b = TemporaryNameFor(dir / (base + "b.wav"));
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_LE(name.size() - dir.path().size() - 1, static_cast<std::size_t>(longest)) << name;
    EXPECT_EQ(name.substr(name.size() - 11), ".kutsel-tmp") << name;
  }
}

// A power cut the moment the run has exited (RunBeforeAPowerCut): only the run's own syncs bring
// the rename into the copy, in a search-only folder the sync of the file system in place of the
// folder's.
TEST(Durability, APowerCutAfterSuccessInASearchOnlyFolderKeepsTheNewOutput) {
  const std::vector<std::string> user = AsNobody();
  if (user.empty()) GTEST_SKIP() << "needs root, the user nobody and setpriv";
  for (const char* tool : {"mkfs.ext4", "mount", "umount", "timeout"}) {
    if (!HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  std::string asNobody;
  for (const std::string& word : user) asNobody += word + " ";
  TempDir work;
  WriteSong(work.path(), "1,2\n");
  ASSERT_EQ(chmod(work.path().c_str(), 0711), 0);
  const int code = RunBeforeAPowerCut(
      work.path(),
      "mkdir disk/w && cp song.wav song.ktl song_kt.wav disk/w/ && chown -R nobody disk/w && "
      "chmod 0333 disk/w && sync && (ulimit -f 65536 && timeout -s KILL 60 " +
          asNobody + "'" KUTSEL_PROGRAM "' disk/w/song.wav </dev/null >/dev/null)",
      "ls -A copy/w > names && cp copy/w/song_kt.wav after.wav");
  if (code == 77) GTEST_SKIP() << "no loop device could be mounted here";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes(work / "names"), "song.ktl\nsong.wav\nsong_kt.wav\n");
  EXPECT_EQ(ReadFileBytes(work / "after.wav"), sSong().Spliced(1, 2));
}

TEST(Durability, AnEndingSignalAtTheLastRenameWaitsForTheManifestToo) {
  // Held from the rename of the last input's outputs until the run's manifest stands, so that
  // the new outputs never stand under the manifest of the run before.
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  struct {
    const char* shows;
    const char* arguments;
    int lastRename;  // of the outputs: the manifest's comes after
  } cases[] = {
      {"a splice", "-m m.jsonl song.wav", 1},
      {"a split of three files", "--split -o out -m m.jsonl song.wav", 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeDirectory(dir / "out");
    WriteFileBytes(dir / "song.wav", sSong().Wave());
    WriteFileBytes(dir / "song.ktl", "0,1\n1,2\n2,3\n");
    const std::string program = std::string("'") + KUTSEL_PROGRAM + "' -y -q " + c.arguments;
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && " + program + " >/dev/null 2>&1"), 0);
    const Bytes earlier = ReadFileBytes(dir / "m.jsonl");
    WriteFileBytes(dir / "song.ktl", "0,2\n2,4\n4,6\n");
    const int code = RunShell(
        "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null -e "
        "trace=rename -e inject=rename:signal=SIGINT:when=" + std::to_string(c.lastRename) +
        " " + program + " >/dev/null 2>&1; echo $? > code");
    ASSERT_EQ(code, 0) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "code"), "130\n") << c.shows << ": ended by the signal";
    const Bytes held = ReadFileBytes(dir / "m.jsonl");
    EXPECT_NE(held, earlier) << c.shows << ": the manifest of the run before";
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && rm -f m.jsonl && " + program +
                       " >/dev/null 2>&1"),
              0);
    EXPECT_EQ(held, ReadFileBytes(dir / "m.jsonl")) << c.shows << ": the whole new manifest";
  }
}
