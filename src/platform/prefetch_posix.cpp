// The POSIX side of reading ahead. The cache-only read is Linux's; elsewhere it cannot tell,
// and the read-ahead request is posix_fadvise wherever the system has it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cstdio>

#include "platform/prefetch.h"

std::int64_t ReadCachedAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes,
                          std::size_t count) {
#if defined(__linux__) && defined(RWF_NOWAIT)
  const int fd = fileno(stream);
  std::size_t done = 0;
  while (done < count) {
    struct iovec piece = {bytes + done, count - done};
    const ssize_t got = preadv2(fd, &piece, 1, static_cast<off_t>(offset + done), RWF_NOWAIT);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;  // the rest is not in the cache
      return -1;                   // no such read here (ENOSYS, EOPNOTSUPP), or a read error
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
#else
  (void)stream;
  (void)offset;
  (void)bytes;
  (void)count;
  return -1;
#endif
}

void StartReadAhead(std::FILE* stream, std::int64_t offset, std::int64_t count) {
#ifdef POSIX_FADV_WILLNEED
  // Advice only: where it fails, the reads still read everything, so the result is not acted on.
  posix_fadvise(fileno(stream), static_cast<off_t>(offset), static_cast<off_t>(count),
                POSIX_FADV_WILLNEED);
#else
  (void)stream;
  (void)offset;
  (void)count;
#endif
}

bool ReadIntoCache(std::FILE* stream, std::int64_t offset, std::int64_t count) {
#ifdef __linux__
  // /dev/null takes the file's pages from the cache as they come in and copies nothing.
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0) return false;
  off_t at = static_cast<off_t>(offset);
  const off_t end = static_cast<off_t>(offset + count);
  bool read = true;
  while (at < end) {
    const ssize_t got = sendfile(sink, fileno(stream), &at, static_cast<std::size_t>(end - at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read = false;  // no such read here (EINVAL), or a read error the copy meets
    if (got <= 0) break;        // or the end of the file
  }
  close(sink);
  return read;
#else
  (void)stream;
  (void)offset;
  (void)count;
  return false;
#endif
}

#ifdef __linux__
namespace {

// The number in a sysfs file of the block device, in KiB; 0 when there is none.
std::int64_t DeviceKibibytes(const char* folder, const char* name) {
  char path[160];
  std::snprintf(path, sizeof path, "%s/%s", folder, name);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  std::int64_t value = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace
#endif

std::int64_t ReadAheadPieceBytes(std::FILE* stream) {
#ifdef __linux__
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) return 0;
  // A partition has its disk's queue one folder up; a file system on no block device (tmpfs,
  // some network ones) has neither, and 0 is the answer.
  char folder[96];
  std::snprintf(folder, sizeof folder, "/sys/dev/block/%u:%u/queue", major(status.st_dev),
                minor(status.st_dev));
  std::int64_t readAhead = DeviceKibibytes(folder, "read_ahead_kb");
  std::int64_t request = DeviceKibibytes(folder, "max_sectors_kb");
  if (readAhead == 0 && request == 0) {
    std::snprintf(folder, sizeof folder, "/sys/dev/block/%u:%u/../queue", major(status.st_dev),
                  minor(status.st_dev));
    readAhead = DeviceKibibytes(folder, "read_ahead_kb");
    request = DeviceKibibytes(folder, "max_sectors_kb");
  }
  return std::max(readAhead, request) * 1024;
#else
  (void)stream;
  return 0;
#endif
}
