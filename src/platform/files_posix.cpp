// The POSIX side of the files: reading the input and the cut list, and the durable replace.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/process.h"

sSystemError LastSystemError() { return {errno}; }

sSystemError ReadFailureError() { return {EIO}; }

std::string DescribeSystemError(sSystemError error) {
  if (error.code == kNotRegularFile) return "Not a regular file";
  if (error.code == kAnotherRunIsWriting) return "another kutsel run is writing this output";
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

// A descriptor of the temporary file of its own, open from its creation until after the rename:
// it holds the lock while the stream's descriptor is closed before the rename, and on Linux it
// names the file system to sync where the folder cannot be opened.
int gHeld = -1;

void CloseHeld() {
  if (gHeld >= 0) close(gHeld);
  gHeld = -1;
}

// Removes the temporary file by name while its lock is still held, then lets the lock go: in the
// other order a run starting meanwhile could take the file over and lose it to this unlink.
void RemoveTemporaryAndLetGo() {
  {
    EndingSignalsHeld held;
    RemovePendingTemporaryFile();
  }
  CloseHeld();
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

// The folder as a name of its own: "." for the working folder, and no final slash but for the
// root, so that a message and a trace name it as the user would.
std::string FolderName(const std::string& folder) {
  if (folder.empty()) return ".";
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// The longest name the folder allows, or 0 or less where it cannot be learnt.
long LongestNameIn(const std::string& folder) {
  return pathconf(FolderName(folder).c_str(), _PC_NAME_MAX);
}

constexpr char kTemporarySuffix[] = ".kutsel-tmp";

// FNV-1a of the name: a short mark that tells two shortened names apart.
std::uint32_t NameHash(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a file at the temporary name must be to be taken over as a killed run's leftover: a
// regular file of this user with no other name. A user's own file or link, a file of another
// user in a shared folder, or a hard link to anything is never truncated.
bool CouldBeALeftover(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

// True while the name still leads to the open file: a run that took it over as a leftover, or
// anyone else, may have put another file there.
bool StillNamed(int fd, const char* name) {
  struct stat opened;
  struct stat named;
  return fstat(fd, &opened) == 0 && lstat(name, &named) == 0 && SameFile(opened, named);
}

enum class eLock { kHeld, kHeldByAnother, kNoLocksHere };

// A write lock on the whole file that lives as long as the open file (not the process): an
// open-file-description lock, or flock where there is none (or the kernel predates it).
eLock LockWhole(int fd) {
#ifdef F_OFD_SETLK
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &range) == 0) return eLock::kHeld;
  if (errno == EAGAIN || errno == EACCES) return eLock::kHeldByAnother;
#endif
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return eLock::kHeld;
  return errno == EWOULDBLOCK ? eLock::kHeldByAnother : eLock::kNoLocksHere;
}

// How taking the temporary name went: a locked descriptor, a name that changed under the
// attempt (try again), or a refusal with its reason.
struct sTaken {
  int fd = -1;
  bool again = false;
  sSystemError error;
};

sTaken Refused(long code, int fd = -1) {
  if (fd >= 0) close(fd);
  sTaken taken;
  taken.error = {code};
  return taken;
}

sTaken TryAgain(int fd) {
  close(fd);
  sTaken taken;
  taken.again = true;
  return taken;
}

// The file at the name is looked at, opened without following a link or waiting on a FIFO, and
// locked; only a provable leftover that no run holds is removed, for a fresh file in its place.
// (A fresh one, not the leftover emptied: a run that held the old file where locks do not reach
// every run then finds, before its rename, that its name leads elsewhere.)
sTaken RemoveLeftover(const char* name) {
  struct stat seen;
  if (lstat(name, &seen) != 0) return errno == ENOENT ? TryAgain(-1) : Refused(errno);
  if (!CouldBeALeftover(seen)) return Refused(EEXIST);
  // Opened for writing: the exclusive lock that a live run's conflicts with needs it.
  const int fd = open(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TryAgain(-1) : Refused(errno);
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !SameFile(seen, opened) || !CouldBeALeftover(opened)) {
    return Refused(EEXIST, fd);
  }
  switch (LockWhole(fd)) {
    case eLock::kHeld:
      break;
    case eLock::kHeldByAnother:
      return Refused(kAnotherRunIsWriting, fd);
    case eLock::kNoLocksHere:
      // Without locks a live run's file cannot be told from a leftover: it stays.
      return Refused(errno, fd);
  }
  // Locked: no live run holds it now, but the name may have moved on since it was opened.
  if (!StillNamed(fd, name)) return TryAgain(fd);
  if (fstat(fd, &opened) != 0 || opened.st_nlink != 1) return Refused(EEXIST, fd);
  if (unlink(name) != 0) return Refused(errno, fd);
  return TryAgain(fd);
}

// A fresh file, created exclusively and never through a link planted at the name, where a killed
// run's leftover may have to be removed first; locked where the file system has locks.
sTaken TakeTemporaryName(const char* name) {
  const int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? RemoveLeftover(name) : Refused(errno);
  switch (LockWhole(fd)) {
    case eLock::kHeld:
      // Another run may have taken the new file for a leftover before the lock and put its own
      // in its place; that run is writing now.
      if (!StillNamed(fd, name)) return TryAgain(fd);
      break;
    case eLock::kHeldByAnother:
      return Refused(kAnotherRunIsWriting, fd);
    case eLock::kNoLocksHere:
      break;  // as before locks: the file is the run's own, and nothing else can be told
  }
  sTaken taken;
  taken.fd = fd;
  return taken;
}

// The folder, opened so that it can be synced after the rename: read-only, as fsync needs, or
// where a folder without read permission refuses that, for search alone where the system can
// sync such a descriptor (O_SEARCH; Linux's O_PATH cannot, so it is not tried).
int OpenFolderForSync(const std::string& folder, sSystemError& error) {
  const std::string name = FolderName(folder);
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) error = LastSystemError();
#if defined(O_SEARCH) && !(defined(O_PATH) && O_SEARCH == O_PATH)
  if (fd < 0 && errno == EACCES) fd = open(name.c_str(), O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

// The folder's file system has no way to sync a folder (some network and FUSE file systems).
bool FolderCannotBeSynced(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// Forces the rename to the disk: the folder's fsync, or on Linux, where the folder could not be
// opened or its descriptor cannot be synced, a sync of the file system the new file is on,
// which holds the folder too. Returns 0 or the reason.
long SyncTheRename(int folderFd, long openError) {
  if (folderFd >= 0) {
    if (fsync(folderFd) == 0 || FolderCannotBeSynced(errno)) return 0;
    if (errno != EBADF) return errno;
    openError = EBADF;
  }
#ifdef __linux__
  if (gHeld >= 0) return syncfs(gHeld) == 0 ? 0 : errno;
#endif
  return openError;
}

// The replaced file's owner and group, where this user may give them (root; a group the user
// belongs to); elsewhere the file stays this user's, as before. True when they were given.
bool TakeOwnerOf(int fd, const struct stat& replaced) {
  struct stat own;
  if (fstat(fd, &own) != 0) return false;
  if (own.st_uid == replaced.st_uid && own.st_gid == replaced.st_gid) return true;
  if (fchown(fd, replaced.st_uid, replaced.st_gid) == 0) return true;
  return own.st_gid != replaced.st_gid && fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0;
}

// The new file takes what the replaced one shows of itself; a new name gets a new file's bits.
// Where the system refuses, the file keeps its owner-only bits, the safe side.
void TakeOverLooks(int fd, const std::string& finalName) {
  struct stat replaced;
  const bool exists = lstat(finalName.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  fchmod(fd, ModeForReplacing(exists ? &replaced : nullptr));
  if (exists) TakeOwnerOf(fd, replaced);
}

eCommit Failed(sReplacement& replacement, eCommit result, long code, const std::string& name) {
  replacement.error = {code};
  replacement.failedName = name;
  return result;
}

}  // namespace

std::string TemporaryNameFor(const std::string& finalName) {
  const std::string folder = FolderPart(finalName);
  const std::string name = finalName.substr(folder.size());
  const long longest = LongestNameIn(folder);
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  if (longest <= 0 || name.size() + suffix <= static_cast<std::size_t>(longest)) {
    return finalName + kTemporarySuffix;
  }
  char mark[16];
  std::snprintf(mark, sizeof mark, ".%08x", static_cast<unsigned>(NameHash(name)));
  const std::size_t keep = static_cast<std::size_t>(longest) > suffix + 9 + 1
                               ? static_cast<std::size_t>(longest) - suffix - 9
                               : 1;
  return folder + name.substr(0, keep) + mark + kTemporarySuffix;
}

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
  replacement.error = {};
  replacement.failedName = finalName;
  struct stat existing;
  if (lstat(finalName.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    replacement.error = {EISDIR};
    return false;
  }
  const std::string name = TemporaryNameFor(finalName);
  if (name.size() >= sizeof gPendingTemporary) {
    replacement.error = {ENAMETOOLONG};
    return false;
  }

  InstallEndingHandlers();
  EndingSignalsHeld held;
  sTaken taken;
  for (int attempt = 0; attempt < 4; ++attempt) {
    taken = TakeTemporaryName(name.c_str());
    if (!taken.again) break;
    taken.error = {EEXIST};  // the name kept changing under the attempts: refused as taken
  }
  if (taken.fd < 0) {
    replacement.error = taken.error;
    return false;
  }
  std::memcpy(gPendingTemporary, name.c_str(), name.size() + 1);
  gHavePendingTemporary = 1;
  gHeld = taken.fd;
  const int streamFd = fcntl(gHeld, F_DUPFD_CLOEXEC, 0);
  if (streamFd >= 0) replacement.stream.reset(fdopen(streamFd, "wb"));
  if (!replacement.stream) {
    replacement.error = LastSystemError();
    if (streamFd >= 0) close(streamFd);
    RemoveTemporaryAndLetGo();
    return false;
  }
  replacement.finalName = finalName;
  replacement.temporaryName = name;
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
  replacement.error = {};
  replacement.failedName = replacement.finalName;
  std::FILE* stream = replacement.stream.get();
  bool forced = stream != nullptr && std::fflush(stream) == 0;
  if (forced) TakeOverLooks(fileno(stream), replacement.finalName);
  forced = forced && fsync(fileno(stream)) == 0;
  long reason = forced ? 0 : errno;
  const bool closed = CloseFileStream(replacement.stream);
  if (forced && !closed) reason = errno;
  if (!forced || !closed) {
    RemoveTemporaryAndLetGo();
    return Failed(replacement, eCommit::kWriteFailed, reason, replacement.finalName);
  }
  // The folder is opened before the rename: where it cannot be, nor its file system synced
  // instead, the run fails with the previous output still in place.
  const std::string folder = FolderName(FolderPart(replacement.finalName));
  sSystemError openError;
  const int folderFd = OpenFolderForSync(FolderPart(replacement.finalName), openError);
#ifndef __linux__
  if (folderFd < 0) {
    RemoveTemporaryAndLetGo();
    return Failed(replacement, eCommit::kWriteFailed, openError.code, folder);
  }
#endif
  {
    EndingSignalsHeld held;
    EnterPointOfNoReturn();
    // On a file system whose locks do not reach every run, another may have taken the name.
    const bool ours = StillNamed(gHeld, replacement.temporaryName.c_str());
    if (!ours || rename(replacement.temporaryName.c_str(), replacement.finalName.c_str()) != 0) {
      reason = ours ? errno : ENOENT;
      if (ours) RemovePendingTemporaryFile();
      gHavePendingTemporary = 0;
      LeavePointOfNoReturn();
      CloseHeld();
      if (folderFd >= 0) close(folderFd);
      return Failed(replacement, eCommit::kRenameFailed, reason, replacement.finalName);
    }
    gHavePendingTemporary = 0;
  }
  reason = SyncTheRename(folderFd, openError.code);
  if (folderFd >= 0) close(folderFd);
  CloseHeld();
  if (reason != 0) return Failed(replacement, eCommit::kWriteFailed, reason, folder);
  return eCommit::kReplaced;
}

void AbandonReplacement(sReplacement& replacement) {
  CloseFileStream(replacement.stream);
  RemoveTemporaryAndLetGo();
}

bool IsPathSeparator(char c) { return c == '/'; }
