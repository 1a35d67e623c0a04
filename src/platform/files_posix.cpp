// The POSIX side of the files: reading the input and the cut list, sizes and names.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"

sSystemError LastSystemError() { return {errno}; }

sSystemError ReadFailureError() { return {EIO}; }

std::string DescribeSystemError(sSystemError error) {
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

FileStream OpenFileOrStreamForReading(const std::string& name, bool& isStream,
                                      sSystemError& error) {
  isStream = false;
  const int fd = name == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                             : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = LastSystemError();
    if (fd >= 0) close(fd);
    return nullptr;
  }
  if (S_ISREG(info.st_mode) && name != "-") return StreamFromDescriptor(fd);
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    isStream = true;
    return StreamFromDescriptor(fd);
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
  return lstat(name.c_str(), &info) == 0;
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
