// The POSIX side of the test helpers: temporary directories, the shell and the built program
// run within limits, a failing stream and the C library's own Shift_JIS encoder.
#include "test_support_posix.h"

#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "test_support.h"

// The program's text follows the locale; the tests compare its bytes with the C locale's
// Shift_JIS unless a test sets a locale for its child itself, so the runner's own locale
// (often C.UTF-8) is taken away before any child starts.
static const bool kChildrenStartInTheCLocale = [] {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_CTYPE", "LANG", "LC_MESSAGES"}) {
    unsetenv(variable);
  }
  return true;
}();

namespace {

struct sFailingSource {
  Bytes bytes;
  std::size_t next = 0;
};

ssize_t ReadThenFail(void* cookie, char* buffer, size_t size) {
  sFailingSource* source = static_cast<sFailingSource*>(cookie);
  if (source->next == source->bytes.size()) {
    errno = EIO;
    return -1;
  }
  const size_t count = std::min(size, source->bytes.size() - source->next);
  std::memcpy(buffer, source->bytes.data() + source->next, count);
  source->next += count;
  return static_cast<ssize_t>(count);
}

int CloseFailingSource(void* cookie) {
  delete static_cast<sFailingSource*>(cookie);
  return 0;
}

}  // namespace

std::FILE* StreamFailingAfter(const Bytes& bytes) {
  cookie_io_functions_t functions = {ReadThenFail, nullptr, nullptr, CloseFailingSource};
  std::FILE* stream = fopencookie(new sFailingSource{bytes}, "rb", functions);
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) throw std::runtime_error("cannot make directory " + path);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kutsel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  RunShell("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'");
}

namespace {

// Lowers a resource limit to soft (and the hard one to hard), keeping any lower one inherited.
void LowerLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit value;
  if (getrlimit(resource, &value) != 0) return;
  if (value.rlim_max != RLIM_INFINITY) hard = std::min(hard, value.rlim_max);
  value.rlim_cur = std::min(soft, hard);
  value.rlim_max = hard;
  setrlimit(resource, &value);
}

// A descriptor that becomes readable when the child ends, or -1 where the kernel has none.
int ChildEndDescriptor(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

}  // namespace

void LimitThisChild(const sChildLimits& limits) {
  setpgid(0, 0);
  LowerLimit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileBytes),
             static_cast<rlim_t>(limits.fileBytes));
  const rlim_t seconds = static_cast<rlim_t>(limits.seconds);
  LowerLimit(RLIMIT_CPU, seconds, seconds + 5);
}

int WaitForChild(pid_t child, const sChildLimits& limits, const std::string& what) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds);
  const int ended = ChildEndDescriptor(child);
  int status = -1;
  for (std::chrono::milliseconds pause(1);;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) break;
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      // The group is the child's own (LimitThisChild), and it exists while the child is unreaped.
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still running after " << limits.seconds
                    << " s, so killed: " << what.substr(0, 300);
      break;
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
    if (ended >= 0) {
      struct pollfd p = {ended, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(wait.count(), 1000)));
    } else {
      std::this_thread::sleep_for(std::min(pause, wait));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }
  if (ended >= 0) close(ended);
  return status;
}

int RunShell(const std::string& command, const sChildLimits& limits) {
  const char* const text = command.c_str();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    LimitThisChild(limits);
    execl("/bin/sh", "sh", "-c", text, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set from both sides, so that the group exists whichever runs first.
  setpgid(child, child);
  const int status = WaitForChild(child, limits, command);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCommand(const std::string& name) {
  return RunShell("command -v " + name + " >/dev/null 2>&1") == 0;
}

sRunResult RunKutsel(const TempDir& dir, const std::string& arguments, const sChildLimits& limits) {
  sRunResult result;
  const std::string out = dir / ".stdout";
  const std::string err = dir / ".stderr";
  result.exitCode = RunShell("cd '" + dir.path() + "' && '" KUTSEL_PROGRAM "' " + arguments +
                                 " </dev/null >'" + out + "' 2>'" + err + "'",
                             limits);
  result.out = ReadFileBytes(out);
  result.err = ReadFileBytes(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

static Bytes Convert(const char* to, const char* from, const Bytes& text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no such iconv");
  Bytes in = text;
  Bytes out(text.size() * 2 + 4, '\0');
  char* inAt = in.data();
  size_t inLeft = in.size();
  char* outAt = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || inLeft != 0) throw std::runtime_error("iconv failed");
  out.resize(out.size() - outLeft);
  return out;
}

Bytes Sjis(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8); }

std::string Utf8FromSjis(const Bytes& sjis) { return Convert("UTF-8", "CP932", sjis); }

int RunBeforeAPowerCut(const std::string& folder, const std::string& onTheDisk,
                       const std::string& afterwards, const std::string& mkfsOptions) {
  return RunShell("cd '" + folder +
                  "' && mkdir disk copy && truncate -s 32M disk.img && mkfs.ext4 -q -F " +
                  mkfsOptions + " disk.img && "
                  "{ mount -o loop,commit=300 disk.img disk 2>/dev/null || exit 77; } && "
                  "trap 'umount disk copy 2>/dev/null' EXIT && " +
                  onTheDisk + " && cp disk.img copy.img && umount disk && " +
                  "mount -o loop copy.img copy && " + afterwards);
}
