// The POSIX side of the files: reading the input and the cut list, sizes, names and identities,
// and the devices and FIFOs an output is written into.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/files.h"

sSystemError LastSystemError() { return {errno}; }

sSystemError ReadFailureError() { return {EIO}; }

std::string DescribeSystemError(sSystemError error) {
  // strerror's text follows LC_MESSAGES, which the program never sets: the C locale's English,
  // as a user's grep and a bug report expect, and always ASCII.
  return std::strerror(static_cast<int>(error.code));
}

namespace {

// A stream over the descriptor, which it then owns; null, with the descriptor closed and error
// set, where none can be had.
FileStream StreamFromDescriptor(int fd, const char* mode, sSystemError& error) {
  FileStream stream(fdopen(fd, mode));
  if (!stream) {
    error = LastSystemError();
    close(fd);
  }
  return stream;
}

// Learns what the descriptor opened and makes its reads or writes wait again, as every later
// call expects: it was opened without waiting only so that the open itself could not hang. False
// with error set, and the descriptor closed, where either call fails.
bool WaitingAgain(int fd, struct stat& info, sSystemError& error) {
  int flags = -1;
  if (fstat(fd, &info) != 0 || (flags = fcntl(fd, F_GETFL)) < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = LastSystemError();
    close(fd);
    return false;
  }
  return true;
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
  if (!WaitingAgain(fd, info, error)) return nullptr;
  if (!S_ISREG(info.st_mode)) {
    error = {kNotRegularFile};
    close(fd);
    return nullptr;
  }
  return StreamFromDescriptor(fd, "rb", error);
}

FileStream OpenFileOrStreamForReading(const std::string& name, bool& isStream,
                                      sSystemError& error) {
  isStream = false;
  const int fd = name == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                             : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  // Standard input open for writing only (a closed one is held so, see PrepareProcess) cannot
  // be read: its reason is the one a read gives, not fdopen's.
  if (name == "-" && fd >= 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    close(fd);
    error = {EBADF};
    return nullptr;
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = LastSystemError();
    if (fd >= 0) close(fd);
    return nullptr;
  }
  if (S_ISREG(info.st_mode) && name != "-") return StreamFromDescriptor(fd, "rb", error);
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    isStream = true;
    return StreamFromDescriptor(fd, "rb", error);
  }
  error = {kNotRegularFile};
  close(fd);
  return nullptr;
}

bool NamesAStream(const std::string& name) {
  struct stat info;
  return name == "-" ||
         (stat(name.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)));
}

std::int64_t ReadNext(std::FILE* stream, unsigned char* bytes, std::size_t count,
                      sSystemError& error) {
  for (;;) {
    const ssize_t got = read(fileno(stream), bytes, count);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error = LastSystemError();
    return -1;
  }
}

bool NameExists(const std::string& name) {
  struct stat info;
  return lstat(name.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

namespace {

sFileIdentity IdentityOf(const struct stat& info) {
  sFileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.fileLow = static_cast<std::uint64_t>(info.st_ino);
  identity.known = true;
  return identity;
}

// A device or FIFO takes bytes as they come and is no file to be replaced: as root a rename
// would put a regular file in the place of /dev/null.
bool IsStream(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode);
}

eOutputEntry KindOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return eOutputEntry::kDirectory;
  if (S_ISSOCK(info.st_mode)) return eOutputEntry::kSocket;
  if (IsStream(info)) return eOutputEntry::kStream;
  return eOutputEntry::kFile;
}

// Opens the stream without waiting in the open itself: a FIFO's open for writing would block
// until a reader comes, and with O_NONBLOCK it fails at once (ENXIO) instead, so that the wait
// is this loop's, and bounded. -1 with errno set where it cannot be had.
int OpenWithoutBlocking(const std::string& name) {
  struct stat named;
  const bool fifo = stat(name.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kStreamReaderWaitSeconds);
  for (;;) {
    const int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (!fifo || errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool IdentityOfOpenFile(std::FILE* stream, sFileIdentity& identity, sSystemError& error) {
  identity = sFileIdentity();
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) {
    error = LastSystemError();
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

bool LookAtOutputName(const std::string& name, sOutputEntry& entry, sSystemError& error) {
  entry = sOutputEntry();
  struct stat seen;
  if (lstat(name.c_str(), &seen) != 0) {
    // ENOTDIR: a part of the path is no folder, so nothing can have the name either.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = LastSystemError();
    return false;
  }
  if (!S_ISLNK(seen.st_mode)) {
    entry.kind = KindOf(seen);
    entry.identity = IdentityOf(seen);
    entry.target = entry.identity;
    return true;
  }
  // A link is replaced, whatever it points to (a link to nowhere too), but for one to a device
  // or FIFO, which is what /dev/stdout and the like are there for.
  struct stat target;
  const bool leads = stat(name.c_str(), &target) == 0;
  if (leads) entry.target = IdentityOf(target);
  if (leads && IsStream(target)) {
    entry.kind = eOutputEntry::kStream;
    entry.identity = entry.target;
    return true;
  }
  entry.kind = eOutputEntry::kLink;
  entry.identity = IdentityOf(seen);
  return true;
}

FileStream OpenStreamForWriting(const std::string& name, sSystemError& error) {
  const int fd = OpenWithoutBlocking(name);
  if (fd < 0) {
    error = LastSystemError();
    return nullptr;
  }
  struct stat info;
  if (!WaitingAgain(fd, info, error)) return nullptr;
  // Something else took the name since it was looked at: it is no stream to be written into.
  if (!IsStream(info)) {
    error = {EEXIST};
    close(fd);
    return nullptr;
  }
  return StreamFromDescriptor(fd, "wb", error);
}

bool FileByteSize(std::FILE* stream, std::int64_t& size, sSystemError& error) {
  size = 0;
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) {
    error = LastSystemError();
    return false;
  }
  if (S_ISREG(info.st_mode)) size = static_cast<std::int64_t>(info.st_size);
  return true;
}

std::int64_t ReadAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes, std::size_t count,
                    sSystemError& error) {
  const int fd = fileno(stream);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = LastSystemError();
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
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

void ForgetWrittenBytes(std::FILE* stream, std::int64_t offset, std::int64_t count) {
#ifdef __linux__
  // Advice too: a range that could not be waited for is left in the cache, and what a failed
  // writeback says, the final fsync says as well.
  const int fd = fileno(stream);
  if (sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
    posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_DONTNEED);
  }
#else
  (void)stream;
  (void)offset;
  (void)count;
#endif
}

bool IsPathSeparator(char c) { return c == '/'; }
