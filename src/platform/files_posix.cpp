// The POSIX side of the files: reading the input and the cut list, and the durable replace.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/files.h"
#include "platform/process.h"

sSystemError LastSystemError() { return {errno}; }

sSystemError ReadFailureError() { return {EIO}; }

std::string DescribeSystemError(sSystemError error) {
  if (error.code == kNotRegularFile) return "Not a regular file";
  // strerror's text follows LC_MESSAGES, which the program never sets: the C locale's English,
  // as a user's grep and a bug report expect, and always ASCII.
  return std::strerror(static_cast<int>(error.code));
}

namespace {

FileStream StreamFromDescriptor(int fd) {
  FileStream stream(fdopen(fd, "rb"));
  if (!stream) close(fd);
  return stream;
}

}  // namespace

FileStream OpenRegularFileForReading(const std::string& name, sSystemError& error) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again before
  // any read, and only a regular file gets that far.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = LastSystemError();
    return nullptr;
  }
  struct stat info;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = LastSystemError();
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = {kNotRegularFile};
    close(fd);
    return nullptr;
  }
  return StreamFromDescriptor(fd);
}

bool NameExists(const std::string& name) {
  struct stat info;
  return lstat(name.c_str(), &info) == 0;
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

  InstallEndingHandlers();
  EndingSignalsHeld held;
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
    EndingSignalsHeld held;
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
  EndingSignalsHeld held;
  RemovePendingTemporaryFile();
}

bool IsPathSeparator(char c) { return c == '/'; }
