// The POSIX side of the test helpers: temporary directories, the shell, the built program,
// a failing stream and the C library's own Shift_JIS encoder.
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "test_support.h"

// The program's text follows the locale; the tests compare its bytes with the C locale's
// Shift_JIS unless a test sets a locale for its child itself, so the runner's own locale
// (often C.UTF-8) is taken away before any child starts.
static const bool kChildrenStartInTheCLocale = [] {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG", "LC_MESSAGES"}) unsetenv(variable);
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

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCommand(const std::string& name) {
  return RunShell("command -v " + name + " >/dev/null 2>&1") == 0;
}

sRunResult RunKutsel(const TempDir& dir, const std::string& arguments) {
  sRunResult result;
  const std::string out = dir / ".stdout";
  const std::string err = dir / ".stderr";
  result.exitCode = RunShell("cd '" + dir.path() + "' && '" KUTSEL_PROGRAM "' " + arguments +
                             " </dev/null >'" + out + "' 2>'" + err + "'");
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
