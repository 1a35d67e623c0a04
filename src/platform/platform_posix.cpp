// The POSIX side of the platform layer.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace {

FileStream StreamFromDescriptor(int fd) {
  FileStream stream(fdopen(fd, "rb"));
  if (!stream) close(fd);
  return stream;
}

}  // namespace

sSystemError LastSystemError() { return {errno}; }

sSystemError ReadFailureError() { return {EIO}; }

std::string DescribeSystemError(sSystemError error) {
  // strerror's text follows LC_MESSAGES, which the program never sets: the C locale's English,
  // as a user's grep and a bug report expect, and always ASCII.
  return std::strerror(static_cast<int>(error.code));
}

FileStream OpenRegularFileForReading(const std::string& name) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again before
  // any read, and only a regular file gets that far.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  return StreamFromDescriptor(fd);
}

FileStream OpenTextFileForReading(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  return StreamFromDescriptor(fd);
}

bool NameExists(const std::string& name) {
  struct stat info;
  return lstat(name.c_str(), &info) == 0;
}

bool CloseFileStream(FileStream& stream) {
  if (!stream) return true;
  return std::fclose(stream.release()) == 0;
}

std::int64_t FileByteSize(std::FILE* stream) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t StreamPosition(std::FILE* stream) { return static_cast<std::int64_t>(ftello(stream)); }

std::int64_t ReadAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes,
                    std::size_t count) {
  const int fd = fileno(stream);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// ---- Replacing the output -------------------------------------------------------------------

namespace {

// The temporary file an interrupting signal must remove. The handler may only use what it finds
// here, so the name lives in a fixed buffer, written while those signals are blocked.
char gPendingTemporary[4096];
volatile sig_atomic_t gHavePendingTemporary = 0;

// Signals whose default action does not end the process (it stops, continues or ignores it),
// and the two that cannot be caught: every other signal the system defines, the real-time ones
// included, ends the process unless handled, so each of those gets the clean-up.
bool LeavesTheProcessRunning(int signalNumber) {
  switch (signalNumber) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
#ifdef SIGWINCH
    case SIGWINCH:
#endif
#ifdef SIGINFO
    case SIGINFO:
#endif
      return true;
    default:
      return false;
  }
}

// The highest signal number to look at: the last real-time signal where there are any.
int LastSignalNumber() {
#ifdef SIGRTMAX
  return SIGRTMAX;
#else
  return NSIG - 1;
#endif
}

// The signals that got the clean-up handler; only those are held back while files change.
sigset_t gInterruptSignals;

void RemovePendingAndDie(int signalNumber) {
  RemovePendingTemporaryFile();
  // End by the same signal with its default action, as an interrupted program should, so
  // callers see why it stopped and a crash still leaves its core dump where that is set up.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Holds the interrupting signals back while the pending name and the files change together.
class SignalsHeld {
 public:
  SignalsHeld() { sigprocmask(SIG_BLOCK, &gInterruptSignals, &previous_); }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void InstallInterruptHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Only a signal that would end the process needs the clean-up: one the caller chose to
  // ignore (nohup, a shell's background job) stays ignored, and one that already has a
  // handler (a test harness's alarm, say) keeps it. Numbers the C library keeps for itself
  // refuse the question and are left alone.
  sigemptyset(&gInterruptSignals);
  for (int s = 1; s <= LastSignalNumber(); ++s) {
    struct sigaction old;
    if (LeavesTheProcessRunning(s) || sigaction(s, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) {
      sigaddset(&gInterruptSignals, s);
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemovePendingAndDie;
  action.sa_mask = gInterruptSignals;
  for (int s = 1; s <= LastSignalNumber(); ++s) {
    if (sigismember(&gInterruptSignals, s) == 1) sigaction(s, &action, nullptr);
  }
}

mode_t DefaultFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The new file keeps the permission bits of the regular file it replaces; anything else (no
// file, a link) gives a new file's usual bits.
mode_t ModeForReplacing(const struct stat* existing) {
  // Set-user-ID, set-group-ID and sticky bits are not carried: cp drops them too, and an
  // output that suddenly runs as its owner would be a surprise nobody asked for.
  if (existing != nullptr && S_ISREG(existing->st_mode)) return existing->st_mode & 0777;
  return DefaultFileMode();
}

// The folder part of a name with its final slash; empty for a name in the working folder.
std::string FolderPart(const std::string& name) {
  const std::string::size_type slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

const char* FolderToAsk(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// The longest name the folder allows, or 0 or less where it cannot be learnt.
long LongestNameIn(const std::string& folder) {
  return pathconf(FolderToAsk(folder), _PC_NAME_MAX);
}

// The mkstemp pattern for the temporary file: the output's name and six random characters, so
// a user can tell what a left-over file is. Where that passes the folder's longest name (an
// output name near the limit), the output's part of it is shortened to fit.
std::string TemporaryPattern(const std::string& finalName, bool shortened) {
  const std::string folder = FolderPart(finalName);
  std::string name = finalName.substr(folder.size());
  if (shortened) {
    const long longest = LongestNameIn(folder);
    const std::size_t limit = longest > 7 ? static_cast<std::size_t>(longest) - 7 : 1;
    if (name.size() > limit) name.resize(limit);
  }
  return folder + name + ".XXXXXX";
}

// Waits until the folder's record of a rename is on the disk. Where the folder cannot be opened
// for that, or its file system has no way to sync a folder (EINVAL, ENOTSUP: some network and
// FUSE file systems), there is nothing more to wait for; any other error is a failed write.
bool SyncFolderOf(const std::string& name) {
  const int fd = open(FolderToAsk(FolderPart(name)), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
  close(fd);
  return synced;
}

}  // namespace

bool NameCanBeReplaced(const std::string& name) {
  struct stat existing;
  if (lstat(name.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return false;
  const std::string folder = FolderPart(name);
  const long longest = LongestNameIn(folder);
  return longest <= 0 || name.size() - folder.size() <= static_cast<std::size_t>(longest);
}

void RemovePendingTemporaryFile() {
  if (gHavePendingTemporary) unlink(gPendingTemporary);
  gHavePendingTemporary = 0;
}

bool BeginReplacement(const std::string& finalName, sReplacement& replacement) {
  struct stat existing;
  const bool exists = lstat(finalName.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return false;
  std::string pattern = TemporaryPattern(finalName, false);
  if (pattern.size() >= sizeof gPendingTemporary) return false;

  InstallInterruptHandlers();
  SignalsHeld held;
  // mkstemp creates the name exclusively (O_CREAT | O_EXCL) beside finalName, where a rename
  // can reach it, and never opens through a link planted there.
  int fd = mkstemp(&pattern[0]);
  if (fd < 0 && errno == ENAMETOOLONG) {
    pattern = TemporaryPattern(finalName, true);
    fd = mkstemp(&pattern[0]);
  }
  if (fd < 0) return false;
  std::memcpy(gPendingTemporary, pattern.c_str(), pattern.size() + 1);
  gHavePendingTemporary = 1;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (fchmod(fd, ModeForReplacing(exists ? &existing : nullptr)) == 0) {
    replacement.stream.reset(fdopen(fd, "wb"));
  }
  if (!replacement.stream) {
    close(fd);
    RemovePendingTemporaryFile();
    return false;
  }
  replacement.finalName = finalName;
  replacement.temporaryName = pattern;
  return true;
}

void StartWriteback(std::FILE* stream, std::int64_t offset, std::int64_t count) {
#ifdef __linux__
  // Advice only: where it fails (a file system without it), the fsync at the end still
  // writes everything, so the result is not acted on.
  sync_file_range(fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(count),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)stream;
  (void)offset;
  (void)count;
#endif
}

eCommit CommitReplacement(sReplacement& replacement) {
  std::FILE* stream = replacement.stream.get();
  const bool forced = stream != nullptr && std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
  const bool closed = CloseFileStream(replacement.stream);
  {
    SignalsHeld held;
    if (!forced || !closed) {
      RemovePendingTemporaryFile();
      return eCommit::kWriteFailed;
    }
    if (rename(replacement.temporaryName.c_str(), replacement.finalName.c_str()) != 0) {
      RemovePendingTemporaryFile();
      return eCommit::kRenameFailed;
    }
    gHavePendingTemporary = 0;
  }
  return SyncFolderOf(replacement.finalName) ? eCommit::kReplaced : eCommit::kWriteFailed;
}

void AbandonReplacement(sReplacement& replacement) {
  CloseFileStream(replacement.stream);
  SignalsHeld held;
  RemovePendingTemporaryFile();
}

// ---- Process and console --------------------------------------------------------------------

namespace {

// Lines for a file or a pipe go out in blocks of this size: the echo of a long cut list is
// millions of lines, and a write each would cost more than all the rest of the run.
constexpr std::size_t kConsoleBlockBytes = 64 << 10;

bool OutputIsTerminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

// The buffer is set before anything is written, as setvbuf requires, and is the program's own:
// given none, the C library takes only the mode and keeps its own few KiB. A terminal keeps
// the line by line output that WriteConsoleLine flushes.
void BufferConsoleOutput() {
  static char block[kConsoleBlockBytes];
  if (!OutputIsTerminal()) std::setvbuf(stdout, block, _IOFBF, sizeof block);
}

}  // namespace

void PrepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  BufferConsoleOutput();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

namespace {

// The first non-empty of LC_ALL, LC_CTYPE and LANG names the character set, as for every
// program; none means the C locale.
std::string CharacterLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Whether a locale name says UTF-8 in its codeset part ("ja_JP.UTF-8", "C.utf8", "x.UTF-8@y"),
// written in any of the usual spellings.
bool NameSaysUtf8(const std::string& locale) {
  const std::string::size_type dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string codeset;
  for (std::string::size_type i = dot + 1; i < locale.size() && locale[i] != '@'; ++i) {
    const char c = locale[i];
    if (c == '-' || c == '_') continue;
    codeset += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return codeset == "utf8";
}

// The locale's character set as the C library names it ("UTF-8", "SHIFT_JIS"); only where that
// locale is not installed does its name decide ("UTF-8" when it says so, else ""), because the
// terminal still shows what the name says. LC_CTYPE is set for the question and put back at
// once; the numeric locale is never touched, so numbers keep reading and printing with '.'.
std::string LocaleCodeset() {
  const std::string name = CharacterLocaleName();
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::string codeset;
  if (setlocale(LC_CTYPE, name.c_str()) != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else if (NameSaysUtf8(name)) {
    codeset = "UTF-8";
  }
  setlocale(LC_CTYPE, previous.c_str());
  return codeset;
}

bool LocaleIsUtf8() { return LocaleCodeset() == "UTF-8"; }

// The converter to UTF-8 when standard output is a terminal that shows UTF-8, decided once;
// null where the bytes go out as they are.
iconv_t TerminalConverter() {
  static const iconv_t converter = [] {
    if (isatty(STDOUT_FILENO) != 1 || !LocaleIsUtf8()) return reinterpret_cast<iconv_t>(-1);
    return iconv_open("UTF-8", "CP932");
  }();
  return converter;
}

// The line as UTF-8 text; false, with the line left alone, where a byte has no UTF-8 form.
bool ConvertForTerminal(iconv_t converter, const std::string& sjisBytes, std::string& text) {
  // A Shift_JIS byte becomes at most three UTF-8 bytes (a half-width katakana does).
  text.assign(sjisBytes.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(sjisBytes.data());
  size_t inLeft = sjisBytes.size();
  char* out = &text[0];
  size_t outLeft = text.size();
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return false;
  text.resize(text.size() - outLeft);
  return true;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Bytes in the UTF-8 sequence that starts at at, or 0 where none starts there.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Appends the Shift_JIS form of one UTF-8 character, or '?' where it has none (or is not
// UTF-8 at all), so that the line stays Shift_JIS from end to end.
void AppendAsShiftJis(iconv_t converter, const std::string& character, std::string& sjis) {
  char out[8];
  char* in = const_cast<char*>(character.data());
  size_t inLeft = character.size();
  char* next = out;
  size_t outLeft = sizeof out;
  const bool converted = converter != kNoConverter && !character.empty() &&
                         iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<size_t>(-1);
  if (converter != kNoConverter) iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (converted && inLeft == 0) {
    sjis.append(out, static_cast<std::size_t>(next - out));
  } else {
    sjis += '?';
  }
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/'; }

std::string FileNameForMessage(const std::string& name) {
  // Names in a Shift_JIS locale are Shift_JIS already; everywhere else they are taken as UTF-8,
  // which even the C locale's names nearly always are today.
  const std::string codeset = LocaleCodeset();
  const bool sjisNames = codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932";
  const iconv_t converter = sjisNames ? kNoConverter : iconv_open("CP932", "UTF-8");
  std::string sjis;
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const std::size_t length = sjisNames || lead < 0x80 ? 1 : Utf8SequenceLength(name, i);
    if (lead < 0x20 || lead == 0x7F) {
      sjis += '?';  // a line feed in a name must not end the message line
    } else if (sjisNames || lead < 0x80) {
      sjis += name[i];
    } else {
      AppendAsShiftJis(converter, name.substr(i, length), sjis);
    }
    i += length == 0 ? 1 : length;
  }
  if (converter != kNoConverter) iconv_close(converter);
  return sjis;
}

void WriteConsoleLine(const std::string& sjisBytes) {
  // Messages are best effort: a closed console must not change what the job does with its
  // files, so write errors here are not acted on.
  if (!OutputIsTerminal()) {
    std::fwrite(sjisBytes.data(), 1, sjisBytes.size(), stdout);
    std::putc('\n', stdout);
    return;
  }
  const iconv_t converter = TerminalConverter();
  std::string text;
  const std::string& shown =
      converter != reinterpret_cast<iconv_t>(-1) && ConvertForTerminal(converter, sjisBytes, text)
          ? text
          : sjisBytes;
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void FlushConsoleOutput() { std::fflush(stdout); }

void ReadOneInputByte() {
  FlushConsoleOutput();  // the prompt and everything before it are out before the wait
  unsigned char byte;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}
