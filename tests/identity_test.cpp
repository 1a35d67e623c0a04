// The output told from the files a run reads by what they are, not by how their names are
// spelt, provoked for real: links, another spelling, a bind mount and a case-folding folder
// where the system allows them; devices made with mknod, a FIFO and a socket at the output
// name; and every failing call a run makes on its files, injected with strace one at a time.
// Whatever happens, the input, the cut list and the device keep their bytes, a failure says
// the true reason, and no temporary file is left.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "test_support_posix.h"

namespace {

const Bytes kCutList = "1,2\n";
const Bytes kPrevious = "the previous output";
const Bytes kEcho = Lines({"cFrom = 1", "cTo = 2"});
const char kFinished[] = "wav切り貼りが終了しました。";
const char kOpenFailed[] = "出力ファイルが開けませんでした。";
const char kWriteFailed[] = "出力ファイルの書き込みに失敗しました。";

struct sOutcome {
  int code = -1;
  Bytes out;
  Bytes err;
};

// Runs the program in dir with the arguments (shell words), after prefix (a tracer; empty for
// none), standard input at its end, within the children's limits.
sOutcome RunIn(const std::string& dir, const std::string& arguments,
               const std::string& prefix = "") {
  const std::string out = dir + "/../.identity-out";
  sOutcome outcome;
  // The leak checker of the sanitizer build cannot run under a tracer.
  outcome.code = RunShell("cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 " + prefix + " '" +
                          KUTSEL_PROGRAM "' " + arguments + " </dev/null >'" + out + "' 2>'" +
                          out + ".err'");
  outcome.out = ReadFileBytes(out);
  outcome.err = ReadFileBytes(out + ".err");
  std::remove(out.c_str());
  std::remove((out + ".err").c_str());
  return outcome;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  DIR* folder = opendir(dir.c_str());
  while (struct dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  if (folder != nullptr) closedir(folder);
  return names;
}

// A detail line as the program writes it in the C locale.
Bytes Detail(const std::string& file, const std::string& reason) {
  return Sjis("kutsel: " + file + ": " + reason) + "\n";
}

Bytes SameFileDetail(const std::string& output, const char* as, const std::string& other) {
  return Detail(output, std::string(as) + other + "」と同じファイルです");
}

// The song and its cut list in a folder of their own, with a previous output.
struct sFolder {
  TempDir top;
  std::string dir = top / "w";
  sFolder() {
    MakeDirectory(dir);
    Refill();
  }
  void Refill() const {
    WriteFileBytes(dir + "/song.wav", sSong().Wave());
    WriteFileBytes(dir + "/song.ktl", kCutList);
    WriteFileBytes(dir + "/song_kt.wav", kPrevious);
  }
  // Expects the input, the cut list and the previous output as they were, and nothing else in
  // the folder but the names in extra.
  void ExpectUntouched(const std::set<std::string>& extra, const char* shows) const {
    EXPECT_EQ(ReadFileBytes(dir + "/song.wav"), sSong().Wave()) << shows;
    EXPECT_EQ(ReadFileBytes(dir + "/song.ktl"), kCutList) << shows;
    EXPECT_EQ(ReadFileBytes(dir + "/song_kt.wav"), kPrevious) << shows;
    std::set<std::string> names = {"song.wav", "song.ktl", "song_kt.wav"};
    names.insert(extra.begin(), extra.end());
    EXPECT_EQ(Names(dir), names) << shows << ": no temporary file is left";
  }
};

bool IsRoot() { return geteuid() == 0; }

}  // namespace

TEST(Identity, AnOutputThatIsTheInputOrTheCutListIsRefusedHoweverItsNameReachesIt) {
  const char* input = "入力のwavファイル「";
  const char* cutList = "ktlファイル「";
  struct {
    const char* shows;
    const char* prepare;  // shell command run in the folder first; 77 skips the case
    const char* arguments;
    std::set<std::string> extra;  // names prepare adds
    Bytes detail;
  } cases[] = {
      {"the input named through a symbolic link, the output its file",
       "ln -s song.wav sym.wav", "-c song.ktl -o song.wav sym.wav", {"sym.wav"},
       SameFileDetail("song.wav", input, "sym.wav")},
      {"a hard link to the input at the output name", "ln song.wav hard.wav",
       "-o hard.wav song.wav", {"hard.wav"}, SameFileDetail("hard.wav", input, "song.wav")},
      {"another spelling of the input's path", "mkdir sub", "-o sub/../song.wav song.wav",
       {"sub"}, SameFileDetail("sub/../song.wav", input, "song.wav")},
      {"the folder reached through a symbolic link", "ln -s . again",
       "-o again/song.wav song.wav", {"again"}, SameFileDetail("again/song.wav", input, "song.wav")},
      {"the cut list named through a symbolic link, the output its file",
       "ln -s song.ktl cl.ktl", "-c cl.ktl -o song.ktl song.wav", {"cl.ktl"},
       SameFileDetail("song.ktl", cutList, "cl.ktl")},
      {"a hard link to the cut list at the output name", "ln song.ktl hard.ktl",
       "-o hard.ktl song.wav", {"hard.ktl"}, SameFileDetail("hard.ktl", cutList, "song.ktl")},
      {"the folder bind-mounted elsewhere (as root)",
       "mkdir ../bound && { mount --bind . ../bound 2>/dev/null || exit 77; }",
       "-o ../bound/song.wav song.wav", {}, SameFileDetail("../bound/song.wav", input, "song.wav")},
  };
  for (const auto& c : cases) {
    sFolder folder;
    const int prepared = RunShell("cd '" + folder.dir + "' && " + c.prepare);
    if (prepared == 77) {
      std::printf("skipped (%s): the system allows no such mount here\n", c.shows);
      continue;
    }
    ASSERT_EQ(prepared, 0) << c.shows;
    // The dry run refuses it as the run does, after its plan.
    const Bytes plan = Line("--frames=truncate") +
                       Line("1行目：開始 100フレーム（1秒）、長さ 100フレーム（1秒）") +
                       Line("出力：1秒、444バイト");
    for (const bool dryRun : {false, true}) {
      const sOutcome run = RunIn(folder.dir, (dryRun ? "-n " : "-y ") + std::string(c.arguments));
      EXPECT_EQ(run.code, 1) << c.shows << (dryRun ? " (dry run)" : "");
      EXPECT_CONSOLE_EQ(run.out, kEcho + (dryRun ? plan : Bytes()) + Line(kOpenFailed))
          << c.shows << (dryRun ? " (dry run)" : "");
      EXPECT_EQ(run.err, c.detail) << c.shows << (dryRun ? " (dry run)" : "");
    }
    RunShell("umount '" + folder.top.path() + "/bound' 2>/dev/null");
    folder.ExpectUntouched(c.extra, c.shows);
  }
}

TEST(Identity, AnInputsOutputThatIsAnotherInputOfTheRunIsRefusedBeforeAnythingIsWritten) {
  const char* input = "入力のwavファイル「";
  // song.wav's output, song_kt.wav, is reached by another input of the same run; in either
  // order one run would replace what the other reads or read, and both would succeed.
  struct {
    const char* shows;
    const char* prepare;
    const char* arguments;
    std::set<std::string> extra;
    const char* other;  // the input the detail names
    bool previousThere;
  } cases[] = {
      {"the earlier output given with a cut list of its own, after the input",
       "printf '0,1\\n' > song_kt.ktl", "song.wav song_kt.wav", {"song_kt.ktl"}, "song_kt.wav",
       true},
      {"the same, before the input", "printf '0,1\\n' > song_kt.ktl", "song_kt.wav song.wav",
       {"song_kt.ktl"}, "song_kt.wav", true},
      {"a symbolic link to the output given as an input",
       "ln -s song_kt.wav other.wav && printf '0,1\\n' > other.ktl", "song.wav other.wav",
       {"other.wav", "other.ktl"}, "other.wav", true},
      {"a hard link to the output given as an input",
       "ln song_kt.wav other.wav && printf '0,1\\n' > other.ktl", "other.wav song.wav",
       {"other.wav", "other.ktl"}, "other.wav", true},
      {"an input that only the other input's run would make",
       "rm song_kt.wav && printf '0,1\\n' > song_kt.ktl", "song.wav song_kt.wav",
       {"song_kt.ktl"}, "song_kt.wav", false},
  };
  for (const auto& c : cases) {
    sFolder folder;
    ASSERT_EQ(RunShell("cd '" + folder.dir + "' && " + c.prepare), 0) << c.shows;
    for (const bool dryRun : {false, true}) {
      const sOutcome run = RunIn(folder.dir, (dryRun ? "-n " : "-y ") + std::string(c.arguments));
      EXPECT_EQ(run.code, 1) << c.shows << (dryRun ? " (dry run)" : "");
      EXPECT_CONSOLE_EQ(run.out, Line(kOpenFailed)) << c.shows << (dryRun ? " (dry run)" : "");
      EXPECT_EQ(run.err, SameFileDetail("song_kt.wav", input, c.other))
          << c.shows << (dryRun ? " (dry run)" : "");
    }
    if (c.previousThere) {
      folder.ExpectUntouched(c.extra, c.shows);
    } else {
      std::set<std::string> names = {"song.wav", "song.ktl"};
      names.insert(c.extra.begin(), c.extra.end());
      EXPECT_EQ(Names(folder.dir), names) << c.shows << ": nothing is written";
    }
  }
}

TEST(Identity, TwoInputsWhoseOutputsAreOneFileAreRefusedButOneInputGivenTwiceIsNot) {
  // song.WAV beside song.wav has the same base name: its output would replace the other's.
  for (const bool outputThere : {false, true}) {
    sFolder folder;
    if (!outputThere) std::remove((folder.dir + "/song_kt.wav").c_str());
    WriteFileBytes(folder.dir + "/song.WAV", sSong().Spliced(0, 6));
    const sOutcome refused = RunIn(folder.dir, "-y song.wav song.WAV");
    EXPECT_EQ(refused.code, 1) << outputThere;
    EXPECT_CONSOLE_EQ(refused.out, Line(kOpenFailed)) << outputThere;
    EXPECT_EQ(refused.err, Detail("song_kt.wav", "この実行の別の出力と同じ名前です")) << outputThere;
    EXPECT_EQ(PathExists(folder.dir + "/song_kt.wav"), outputThere) << "nothing is written";
    if (outputThere) folder.ExpectUntouched({"song.WAV"}, "the output there already");
    // The same file under two spellings gives the same output twice, and loses nothing.
    const sOutcome twice = RunIn(folder.dir, "-y song.wav ./song.wav");
    EXPECT_EQ(twice.code, 0) << outputThere;
    EXPECT_EQ(ReadFileBytes(folder.dir + "/song_kt.wav"), sSong().Spliced(1, 2));
  }
}

TEST(Identity, OnACaseFoldingFolderAnotherCaseOfTheInputIsTheInput) {
  if (!IsRoot()) GTEST_SKIP() << "mounting a loop-device image needs root";
  for (const char* tool : {"mkfs.ext4", "chattr", "mount"}) {
    if (!HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir top;
  WriteFileBytes(top / "song.wav", sSong().Wave());
  // A folder that folds case on an ext4 image made with case folding, its files on the disk
  // before the run; what the disk holds after it is looked at once the image is mounted again.
  const int code = RunBeforeAPowerCut(
      top.path(),
      "mkdir disk/f && { chattr +F disk/f 2>/dev/null || exit 77; } && cp song.wav disk/f/ && "
      "printf '1,2\\n' > disk/f/song.ktl && sync -f disk/f && cd disk/f && { '" KUTSEL_PROGRAM
      "' -y -o SONG.WAV song.wav >../../out 2>../../err; echo $? >../../code; } && cd ../..",
      "cmp song.wav copy/f/song.wav && ls copy/f > names", "-O casefold");
  if (code == 77) GTEST_SKIP() << "this kernel folds no case on ext4, or mounts no loop device";
  ASSERT_EQ(code, 0) << "the input is whole on the disk afterwards";
  EXPECT_EQ(ReadFileBytes(top / "code"), "1\n");
  EXPECT_CONSOLE_EQ(ReadFileBytes(top / "out"), kEcho + Line(kOpenFailed));
  EXPECT_EQ(ReadFileBytes(top / "err"), SameFileDetail("SONG.WAV", "入力のwavファイル「", "song.wav"));
  EXPECT_EQ(ReadFileBytes(top / "names"), "song.ktl\nsong.wav\n") << "no temporary file";
}

TEST(Identity, ASymbolicLinkToTheInputAtTheOutputNameIsReplacedItself) {
  sFolder folder;
  ASSERT_EQ(RunShell("cd '" + folder.dir + "' && rm song_kt.wav && ln -s song.wav song_kt.wav"), 0);
  const sOutcome run = RunIn(folder.dir, "-y song.wav");
  EXPECT_EQ(run.code, 0);
  EXPECT_CONSOLE_EQ(run.out, kEcho + Line(kFinished));
  struct stat output;
  ASSERT_EQ(lstat((folder.dir + "/song_kt.wav").c_str(), &output), 0);
  EXPECT_TRUE(S_ISREG(output.st_mode)) << "the link itself is replaced";
  EXPECT_EQ(ReadFileBytes(folder.dir + "/song_kt.wav"), sSong().Spliced(1, 2));
  EXPECT_EQ(ReadFileBytes(folder.dir + "/song.wav"), sSong().Wave()) << "the input is untouched";
}

namespace {

// The words that run a command as nobody from root; empty where that cannot be done here.
std::string AsNobody() {
  const struct passwd* nobody = getpwnam("nobody");
  if (!IsRoot() || nobody == nullptr || !HaveCommand("setpriv")) return "";
  return "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
         " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups --";
}

// A socket bound at the path, left there when the descriptor is closed.
bool MakeSocketAt(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const bool bound = bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

}  // namespace

TEST(Identity, ADeviceOrFifoAtTheOutputNameIsWrittenIntoAndNeverReplaced) {
  const Bytes spliced = sSong().Spliced(1, 2);
  const std::string nobody = AsNobody();
  struct {
    const char* shows;
    const char* prepare;  // shell command in the folder; the output name is "out"
    bool mknod;           // needs root to prepare
    bool asNobody;        // the run is made as the user nobody
    const char* reader;   // started before the run, in the background
    int code;
    Bytes out;
    Bytes err;
    Bytes read;  // what the FIFO's reader got
  } cases[] = {
      {"/dev/null made in the folder, as root", "mknod -m 666 out c 1 3", true, false, "", 0,
       kEcho + Line(kFinished), "", ""},
      {"/dev/full made in the folder, as root", "mknod -m 666 out c 1 7", true, false, "", 1,
       kEcho + Line(kWriteFailed), Detail("out", "No space left on device"), ""},
      {"/dev/null made in the folder, as any user", "mknod -m 666 out c 1 3", true, true, "", 0,
       kEcho + Line(kFinished), "", ""},
      {"/dev/full made in the folder, as any user", "mknod -m 666 out c 1 7", true, true, "", 1,
       kEcho + Line(kWriteFailed), Detail("out", "No space left on device"), ""},
      {"a symbolic link to the system's /dev/null", "ln -s /dev/null out", false, false, "", 0,
       kEcho + Line(kFinished), "", ""},
      {"a FIFO with a reader", "mkfifo out", false, false, "cat out > ../read & ", 0,
       kEcho + Line(kFinished), "", spliced},
      {"a FIFO that nobody reads: refused after a bounded wait", "mkfifo out", false, false, "",
       1, kEcho + Line(kOpenFailed), Detail("out", "No such device or address"), ""},
  };
  for (const auto& c : cases) {
    if ((c.mknod && !IsRoot()) || (c.asNobody && nobody.empty())) {
      std::printf("skipped (%s): needs root%s\n", c.shows,
                  c.asNobody ? ", the user nobody and setpriv" : "");
      continue;
    }
    sFolder folder;
    ASSERT_EQ(RunShell("chmod 711 '" + folder.top.path() + "' '" + folder.dir + "' && cd '" +
                       folder.dir + "' && " + c.prepare),
              0)
        << c.shows;
    struct stat before;
    ASSERT_EQ(lstat((folder.dir + "/out").c_str(), &before), 0);
    const std::string program = std::string("'") + KUTSEL_PROGRAM + "' -y -o out song.wav";
    const int code = RunShell("cd '" + folder.dir + "' || exit 1; " + c.reader +
                              (c.asNobody ? nobody : std::string()) + " " + program +
                              " </dev/null >../stdout 2>../stderr; status=$?; wait; exit $status");
    EXPECT_EQ(code, c.code) << c.shows;
    EXPECT_CONSOLE_EQ(ReadFileBytes(folder.top / "stdout"), c.out) << c.shows;
    EXPECT_EQ(ReadFileBytes(folder.top / "stderr"), c.err) << c.shows;
    if (!c.read.empty()) {
      EXPECT_EQ(ReadFileBytes(folder.top / "read"), c.read) << c.shows;
    }
    struct stat after;
    ASSERT_EQ(lstat((folder.dir + "/out").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.shows << ": the same kind of entry";
    EXPECT_EQ(after.st_ino, before.st_ino) << c.shows << ": the same entry";
    EXPECT_EQ(after.st_rdev, before.st_rdev) << c.shows << ": the same device";
    folder.ExpectUntouched({"out"}, c.shows);
  }
}

TEST(Identity, AManifestAtADeviceOrFifoIsWrittenIntoAndASplitFileThereIsRefused) {
  // The manifest goes into a FIFO as it would into a file of that name, and /dev/full reports
  // the failed write; neither is renamed over. A split's files are put in place by renames
  // only, so a FIFO at one of their names refuses the split before anything is written.
  sFolder plain;
  ASSERT_EQ(RunShell("cd '" + plain.dir + "' && '" KUTSEL_PROGRAM "' -y -m m song.wav "
                     "</dev/null >/dev/null 2>&1"),
            0);
  const Bytes manifest = ReadFileBytes(plain.dir + "/m");
  ASSERT_FALSE(manifest.empty());
  struct {
    const char* shows;
    const char* prepare;  // the entry is "m" (the manifest) or "sp/song_kt_001.wav"
    const char* entry;
    const char* arguments;
    bool root;
    int code;
    Bytes err;
    Bytes read;
  } cases[] = {
      {"a FIFO with a reader at the manifest's name", "mkfifo m && { cat m > ../read & }", "m",
       "-m m song.wav", false, 0, "", manifest},
      {"/dev/full made at the manifest's name, as root", "mknod -m 666 m c 1 7", "m",
       "-m m song.wav", true, 1, Detail("m", "No space left on device"), ""},
      {"a FIFO at a split file's name", "mkdir sp && mkfifo sp/song_kt_001.wav",
       "sp/song_kt_001.wav", "--split -o sp song.wav", false, 1,
       Detail("sp/song_kt_001.wav", "Not a regular file"), ""},
  };
  for (const auto& c : cases) {
    if (c.root && !IsRoot()) {
      std::printf("skipped (%s): needs root\n", c.shows);
      continue;
    }
    sFolder folder;
    const std::string entry = folder.dir + "/" + c.entry;
    const int code = RunShell("cd '" + folder.dir + "' && " + c.prepare + " && '" KUTSEL_PROGRAM
                              "' -y -q " + c.arguments +
                              " </dev/null >/dev/null 2>../stderr; status=$?; wait; exit $status");
    EXPECT_EQ(code, c.code) << c.shows;
    EXPECT_EQ(ReadFileBytes(folder.top / "stderr"), c.err) << c.shows;
    if (!c.read.empty()) {
      EXPECT_EQ(ReadFileBytes(folder.top / "read"), c.read) << c.shows;
    }
    struct stat after;
    ASSERT_EQ(lstat(entry.c_str(), &after), 0) << c.shows;
    EXPECT_FALSE(S_ISREG(after.st_mode)) << c.shows << ": never renamed over";
    if (std::string(c.entry) != "m") {
      EXPECT_EQ(Names(folder.dir + "/sp"), std::set<std::string>{"song_kt_001.wav"}) << c.shows;
    }
  }
}

TEST(Identity, ASocketAtTheOutputNameIsRefusedBeforeAnythingIsWritten) {
  sFolder folder;
  // A socket's path is short: the folder's, relative to it.
  const std::string cwd = folder.dir;
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  const bool made = MakeSocketAt("out");
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_TRUE(made);
  for (const char* dryRun : {"-y", "-n"}) {
    const sOutcome run = RunIn(folder.dir, std::string(dryRun) + " -o out song.wav");
    EXPECT_EQ(run.code, 1) << dryRun;
    EXPECT_EQ(run.err, Detail("out", "Is a socket")) << dryRun;
  }
  struct stat after;
  ASSERT_EQ(lstat((folder.dir + "/out").c_str(), &after), 0);
  EXPECT_TRUE(S_ISSOCK(after.st_mode));
  folder.ExpectUntouched({"out"}, "a socket");
}

namespace {

// One call of a traced run (strace -y): its system call, which of that call's invocations it is
// (strace's inject=CALL:when=N), and the trace's line.
struct sTracedCall {
  std::string call;
  int when = 0;
  std::string line;
};

// The calls in the trace that look at, measure or read a file of the folder (a name in it, or a
// descriptor of one of its files), each with its place among the invocations of its call.
std::vector<sTracedCall> CallsOnTheFolder(const Bytes& trace, const std::string& dir) {
  std::vector<sTracedCall> calls;
  std::map<std::string, int> seen;
  for (const std::string& line : TextLines(trace)) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.compare(0, 3, "+++") == 0) continue;
    const std::string call = line.substr(0, paren);
    const int when = ++seen[call];
    if (line.find(dir + ">") != std::string::npos || line.find(dir + "/") != std::string::npos) {
      calls.push_back({call, when, line});
    }
  }
  return calls;
}

}  // namespace

// The run's own calls on its files, each made to fail in turn with an error no other call
// gives. A failing call on the input or the cut list ends the run with that file's message and
// the call's own reason; so does the last look at the temporary file before the rename; every
// other call either changes nothing (a probe whose answer the run does not need, the new file's
// looks) or ends the run with its reason. Never a success with other bytes, never a temporary
// file left, and the input and the cut list always untouched.
TEST(Identity, EveryFailingCallOnTheRunsFilesEndsTheRunWithItsReasonOrChangesNothing) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  const std::string calls = "newfstatat,fstat,statx,lstat,stat,lseek,read,pread64";
  const std::string trace = "strace -qq -y -e signal=none -e trace=" + calls;
  sFolder plain;
  const std::string traceFile = plain.top / "trace";
  ASSERT_EQ(RunIn(plain.dir, "-y song.wav", trace + " -o '" + traceFile + "'").code, 0);
  const std::vector<sTracedCall> traced = CallsOnTheFolder(ReadFileBytes(traceFile), plain.dir);
  ASSERT_GT(traced.size(), 10u) << ReadFileBytes(traceFile);
  std::size_t lastLookAtTheTemporary = traced.size();
  for (std::size_t i = 0; i < traced.size(); ++i) {
    if (traced[i].line.find("\"song_kt.wav.kutsel-tmp\"") != std::string::npos) {
      lastLookAtTheTemporary = i;
    }
  }
  ASSERT_LT(lastLookAtTheTemporary, traced.size()) << "the name of the temporary file is looked at";

  const Bytes reason = Bytes(std::strerror(ENOLINK));
  const Bytes spliced = sSong().Spliced(1, 2);
  int failedRuns = 0;
  const std::string& dir = plain.dir;
  for (std::size_t i = 0; i < traced.size(); ++i) {
    const sTracedCall& c = traced[i];
    // The same folder as the traced run's, as it was, so that the same calls come in order.
    plain.Refill();
    const sOutcome run =
        RunIn(dir, "-y song.wav",
            trace + " -o /dev/null -e inject=" + c.call + ":error=ENOLINK:when=" +
                std::to_string(c.when));
    const std::string shows = c.line.substr(0, 160);
    EXPECT_TRUE(run.code == 0 || run.code == 1) << shows << ": status " << run.code;
    EXPECT_EQ(ReadFileBytes(dir + "/song.wav"), sSong().Wave()) << shows;
    EXPECT_EQ(ReadFileBytes(dir + "/song.ktl"), kCutList) << shows;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"song.wav", "song.ktl", "song_kt.wav"}))
        << shows << ": no temporary file is left";
    const bool onTheInput = c.line.find("/song.wav>") != std::string::npos;
    const bool onTheCutList = c.line.find("/song.ktl>") != std::string::npos;
    if (onTheInput || onTheCutList || i == lastLookAtTheTemporary) {
      EXPECT_EQ(run.code, 1) << shows << ": a failed call is a failure";
    }
    if (run.code == 0) {
      EXPECT_CONSOLE_EQ(run.out, kEcho + Line(kFinished)) << shows;
      EXPECT_EQ(ReadFileBytes(dir + "/song_kt.wav"), spliced) << shows;
      EXPECT_EQ(run.err, "") << shows;
      continue;
    }
    ++failedRuns;
    // Where the run failed, it says why with the failing call's own reason: a call on the
    // input fails the open or the read of the wav, one on the cut list its own message.
    const std::set<Bytes> messages =
        onTheInput ? std::set<Bytes>{Line("wavファイルが開けませんでした。"),
                                     Line("wavファイルの読み込みに失敗しました。")}
        : onTheCutList ? std::set<Bytes>{Line("ktlファイルが開けませんでした。")}
                       : std::set<Bytes>{};
    if (!messages.empty()) {
      const std::size_t lastLine = run.out.rfind('\n', run.out.size() - 2);
      const Bytes last = run.out.substr(lastLine == Bytes::npos ? 0 : lastLine + 1);
      EXPECT_EQ(messages.count(last), 1u) << shows << ": " << Utf8FromSjis(last);
    }
    const std::string file = onTheInput ? "song.wav" : onTheCutList ? "song.ktl" : "song_kt.wav";
    EXPECT_EQ(run.err, Detail(file, reason)) << shows;
    const Bytes output = ReadFileBytes(dir + "/song_kt.wav");
    EXPECT_TRUE(output == kPrevious) << shows << ": the previous output is kept";
  }
  EXPECT_GT(failedRuns, 8);
}

// The input cut short under the run, between the reading of its header and the copy: the
// copy's read meets the end of the file early, which is a read failure with its own reason,
// never an early end of the output or a stale error of some other call.
TEST(Identity, AnInputThatShrinksUnderTheRunIsAReadFailure) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  sFolder folder;
  const std::string trace = "strace -qq -y -e signal=none -e trace=pread64";
  const std::string traceFile = folder.top / "trace";
  ASSERT_EQ(RunIn(folder.dir, "-y song.wav", trace + " -o '" + traceFile + "'").code, 0);
  WriteFileBytes(folder.dir + "/song_kt.wav", kPrevious);
  const std::vector<sTracedCall> reads = CallsOnTheFolder(ReadFileBytes(traceFile), folder.dir);
  const auto cutListRead = std::find_if(reads.begin(), reads.end(), [](const sTracedCall& c) {
    return c.line.find("/song.ktl>") != std::string::npos;
  });
  ASSERT_NE(cutListRead, reads.end());
  // The first read of the cut list waits three seconds; once strace shows it begun, the input
  // loses all but its header and the first quarter second of its audio.
  const int code = RunShell(
      "cd '" + folder.dir + "' || exit 1; ASAN_OPTIONS=detect_leaks=0 " + trace +
      " -e inject=pread64:delay_enter=3000000:when=" + std::to_string(cutListRead->when) +
      " -o ../trace '" KUTSEL_PROGRAM "' -y song.wav </dev/null >../stdout 2>../stderr & "
      "i=0; until tail -n 1 ../trace | grep -q 'song.ktl>, $'; do "
      "i=$((i + 1)); [ $i -lt 3000 ] || exit 2; sleep 0.01; done; "
      "truncate -s 144 song.wav && wait $!");
  EXPECT_EQ(code, 1);
  EXPECT_CONSOLE_EQ(ReadFileBytes(folder.top / "stdout"),
                    kEcho + Line("wavファイルの読み込みに失敗しました。"));
  EXPECT_EQ(ReadFileBytes(folder.top / "stderr"), Detail("song.wav", std::strerror(EIO)));
  EXPECT_EQ(ReadFileBytes(folder.dir + "/song_kt.wav"), kPrevious);
  EXPECT_EQ(Names(folder.dir), (std::set<std::string>{"song.wav", "song.ktl", "song_kt.wav"}));
}
