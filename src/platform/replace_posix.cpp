// The POSIX side of replacing outputs: the temporary files, the list of those still pending that
// the ending-signal handler walks, and the commit of a set.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/process.h"
#include "platform/replace.h"
#include "platform/replace_shared.h"
#include "platform/temporary_name.h"

// What a file closed before the commit is known again by: where it is, and its size and change
// time as they were then (a set of many files keeps this for each, not a whole stat).
struct sClosedFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec changed = {};
};

struct sHeldTemporary : sPendingEntry {
  // A descriptor of the temporary file of its own, open from its creation until after the
  // rename, or until the file is closed before the commit: it holds the lock while the stream's
  // descriptor is closed before the rename, and on Linux it names the file system to sync where
  // the folder cannot be opened.
  int fd = -1;
  std::string name;  // the temporary file's, as the ending-signal handler removes it
  // What the file was when it was made, to know it again by name while it is open: a run with
  // the lock held knows the name leads to its own file without asking the descriptor again
  // (where it is, alone: a set of many files keeps this for each, not a whole stat).
  sClosedFile made;
  // What the file was when it was closed before the commit, to know it again by name.
  sClosedFile closed;
  // The lock of the set the file was begun in (BeginSetMember), whose descriptor forces the
  // set's closed members together; null for a file on its own and for a lock file itself.
  const sHeldTemporary* set = nullptr;
};

void sHeldTemporaryDeleter::operator()(sHeldTemporary* held) const { delete held; }

namespace {

// ---- The pending temporary files ------------------------------------------------------------

// The first of the temporary files an ending signal must remove. The handler may only use what
// it finds in the list, and each change to it is made while those signals are held, so the
// handler never meets one half made; it never changes a link itself, so a walk it interrupts
// can go on.
sPendingEntry* gFirstPending = nullptr;

void CloseHeld(sHeldTemporary& held) {
  if (held.fd >= 0) close(held.fd);
  held.fd = -1;
}

// ---- Names --------------------------------------------------------------------------------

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

// The longest name the folder allows, or 0 or less where it cannot be learnt. The last folder's
// is kept: a set of many files asks for one folder's again and again.
long LongestNameIn(const std::string& folder) {
  static std::string asked;
  static long longest = 0;
  const std::string key = folder.empty() ? std::string(1, '\0') : folder;
  if (asked != key) {
    longest = pathconf(FolderName(folder).c_str(), _PC_NAME_MAX);
    asked = key;
  }
  return longest;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- The temporary file ---------------------------------------------------------------------

// What a file at the temporary name must be to be taken over as a killed run's leftover: a
// regular file of this user with no other name. A user's own file or link, a file of another
// user in a shared folder, or a hard link to anything is never truncated.
bool CouldBeALeftover(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

// True while the name still leads to the open file, which opened then is: a run that took it
// over as a leftover, or anyone else, may have put another file there.
bool StillNamed(int fd, const char* name, struct stat& opened) {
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
  struct stat made = {};  // the file the descriptor opened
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

// What is done with a proven leftover, open and locked, just before it is removed.
using BeforeRemoving = void (*)(int fd, const char* name);

void NothingMore(int, const char*) {}

// The file at the name is looked at, opened without following a link or waiting on a FIFO, and
// locked; only a provable leftover that no run holds is removed, for a fresh file in its place.
// (A fresh one, not the leftover emptied: a run that held the old file where locks do not reach
// every run then finds, before its rename, that its name leads elsewhere.)
sTaken RemoveLeftover(const char* name, BeforeRemoving beforeRemoving = NothingMore) {
  struct stat seen;
  if (lstat(name, &seen) != 0) return errno == ENOENT ? TryAgain(-1) : Refused(errno);
  if (!CouldBeALeftover(seen)) return Refused(EEXIST);
  // Opened for writing: the exclusive lock that a live run's conflicts with needs it.
  const int fd = open(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TryAgain(-1) : Refused(errno);
  struct stat opened;
  if (fstat(fd, &opened) != 0) return Refused(errno, fd);
  if (!SameFile(seen, opened) || !CouldBeALeftover(opened)) return Refused(EEXIST, fd);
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
  if (!StillNamed(fd, name, opened)) return TryAgain(fd);
  if (opened.st_nlink != 1) return Refused(EEXIST, fd);
  beforeRemoving(fd, name);
  if (unlink(name) != 0) return Refused(errno, fd);
  return TryAgain(fd);
}

// A fresh file, created exclusively and never through a link planted at the name, where a killed
// run's leftover may have to be removed first; locked where the file system has locks.
// Where provenLater is set (a member of a locked set), the file is not looked at again once
// locked: it is known again by name before it is renamed, which catches a file another run
// took for a leftover as surely as a look now does, and turns it into a failed set.
sTaken TakeTemporaryName(const char* name, BeforeRemoving beforeRemoving = NothingMore,
                         bool provenLater = false) {
  const int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? RemoveLeftover(name, beforeRemoving) : Refused(errno);
  sTaken taken;
  switch (LockWhole(fd)) {
    case eLock::kHeld:
      // A member of a locked set is known again by name before its rename, and by what it was
      // as it was closed (or, left open, as it was forced): nothing needs looking at now.
      if (provenLater) break;
      // Another run may have taken the new file for a leftover before the lock and put its own
      // in its place; that run is writing now. Where that cannot be told, the file made is
      // left to the next attempt, which finds it a provable leftover and removes it.
      if (!StillNamed(fd, name, taken.made)) return TryAgain(fd);
      break;
    case eLock::kHeldByAnother:
      return Refused(kAnotherRunIsWriting, fd);
    case eLock::kNoLocksHere:
      // As before locks: the file is the run's own, and nothing else can be told.
      if (fstat(fd, &taken.made) != 0) return TryAgain(fd);
      break;
  }
  taken.fd = fd;
  return taken;
}

// The name taken, a few times over where it keeps changing under the attempts (runs taking
// each other's files for leftovers), then refused as taken.
sTaken TakeFreshName(const char* name, BeforeRemoving beforeRemoving = NothingMore,
                     bool provenLater = false) {
  sTaken taken;
  for (int attempt = 0; attempt < 4; ++attempt) {
    taken = TakeTemporaryName(name, beforeRemoving, provenLater);
    if (!taken.again) return taken;
  }
  taken.error = {EEXIST};
  return taken;
}

// True when the file is the one a member closed before the commit. A file made in the place of
// a deleted one may get its inode number again, but not its change time, to the nanosecond
// where the file system keeps them.
bool SameClosedFile(const sClosedFile& closed, const struct stat& now) {
  return closed.device == now.st_dev && closed.inode == now.st_ino && closed.size == now.st_size &&
         closed.changed.tv_sec == now.st_ctim.tv_sec &&
         closed.changed.tv_nsec == now.st_ctim.tv_nsec;
}

// Takes what the open file is known again by; false with errno set where fstat fails.
bool KnowAgainLater(int fd, sClosedFile& closed) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  closed = {info.st_dev, info.st_ino, info.st_size, info.st_ctim};
  return true;
}

// Whether the name still leads to the member's file, open or closed before the commit: 0 where
// it does, ENOENT where it leads to another file or to none, else the reason of the call that
// could not tell. Only calls that are safe in a signal handler.
long StillNamedOrWhy(const sHeldTemporary& held) {
  struct stat named;
  if (lstat(held.name.c_str(), &named) != 0) return errno;
  const bool same = held.fd >= 0 ? held.made.device == named.st_dev && held.made.inode == named.st_ino
                                  : SameClosedFile(held.closed, named);
  return same ? 0 : ENOENT;
}

bool StillNamed(const sHeldTemporary& held) { return StillNamedOrWhy(held) == 0; }

// True where the name is the member's to remove: while its descriptor holds the lock (let go
// first, the file could be taken over by a run starting meanwhile and lost to the unlink), and
// for a file closed before the commit, which has no lock left, while the name still leads to it.
// Only calls that are safe in a signal handler.
bool OursToRemove(const sHeldTemporary& held) {
  return held.pending && (held.fd >= 0 || StillNamed(held));
}

void RemovePending(sHeldTemporary& held) {
  if (OursToRemove(held)) unlink(held.name.c_str());
  DropPending(gFirstPending, held);
}

// Removes every member's temporary file that is still pending; the caller holds the ending
// signals.
void RemovePendingOf(const ReplacementSet& set) {
  for (sReplacement* member : set) {
    if (member->held) RemovePending(*member->held);
  }
}

// Lets each member's file and its lock go, once its name is gone or has become the output's.
void LetGo(const ReplacementSet& set) {
  for (sReplacement* member : set) {
    if (member->held) CloseHeld(*member->held);
    member->held.reset();
  }
}

void RemoveAndLetGo(const ReplacementSet& set) {
  {
    EndingSignalsHeld hold;
    RemovePendingOf(set);
  }
  LetGo(set);
}

// The temporary file of a member closed before the commit, opened again by name, without
// following a link, and only where it is still the member's own file; -1 with errno set if not.
int Reopened(const sHeldTemporary& held) {
  const int fd = open(held.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fd;
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    const int reason = errno;
    close(fd);
    errno = reason;
    return -1;
  }
  if (SameClosedFile(held.closed, opened)) return fd;
  close(fd);
  errno = ENOENT;  // the name leads to another file now
  return -1;
}

// ---- The looks of the replaced file ---------------------------------------------------------

// The umask is read once: reading it sets it for a moment, and a set of many files would do
// that for each.
mode_t DefaultFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

// The new file keeps the permission bits of the regular file it replaces; anything else (no
// file, a link) gives a new file's usual bits.
mode_t ModeForReplacing(const struct stat* existing) {
  // Set-user-ID, set-group-ID and sticky bits are not carried: an output that suddenly runs as
  // its owner, or as its group, would be a surprise nobody asked for. (GNU cp keeps them when
  // root overwrites a file in place; a new file is written here, and dropping is the safe side.)
  if (existing != nullptr && S_ISREG(existing->st_mode)) return existing->st_mode & 0777;
  return DefaultFileMode();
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
// Where the system refuses, the file keeps its owner-only bits, the safe side. False, giving
// nothing, where a folder has the name, which no rename can replace.
bool TakeOverLooks(int fd, const std::string& finalName) {
  struct stat replaced;
  const bool named = lstat(finalName.c_str(), &replaced) == 0;
  if (named && S_ISDIR(replaced.st_mode)) return false;
  const bool exists = named && S_ISREG(replaced.st_mode);
  fchmod(fd, ModeForReplacing(exists ? &replaced : nullptr));
  if (exists) TakeOwnerOf(fd, replaced);
  return true;
}

// ---- The commit -----------------------------------------------------------------------------

// Makes one of the commit's calls, or lets the seam fail it: 0 where it succeeded, else the
// reason, taken at the call.
template <typename Call>
long Made(eCommitCall call, std::size_t member, Call made) {
  if (const long injected = CommitCallFailure(call, member)) return injected;
  return made() ? 0 : errno;
}

// Closes the member's stream, or the descriptor of a member reopened for the commit, as the
// seam lets it: 0 or the reason. A failed close still closes.
long ClosedStream(FileStream& stream, std::size_t member) {
  const long injected = CommitCallFailure(eCommitCall::kClose, member);
  const bool closed = CloseFileStream(stream);
  return injected != 0 ? injected : closed ? 0 : errno;
}

long ClosedDescriptor(int fd, std::size_t member) {
  const long injected = CommitCallFailure(eCommitCall::kClose, member);
  const bool closed = close(fd) == 0;
  return injected != 0 ? injected : closed ? 0 : errno;
}

// Whether the member waits to be forced with the rest of its set: one closed before the commit,
// of a locked set, where the system can sync the file system the set is on as one (Linux's
// syncfs, which since Linux 5.8 reports a write-back that failed on that file system after the
// descriptor was opened: the lock file's was opened before any member was written). Elsewhere
// each member is forced on its own.
bool ForcedWithItsSet(const sReplacement& member) {
#ifdef __linux__
  return !member.stream && member.held->set != nullptr && member.held->set->fd >= 0;
#else
  (void)member;
  return false;
#endif
}

// Forces every set whose members wait for it (ForcedWithItsSet), each once: 0, or the first
// reason, with the first member of that set in failedMember.
long ForceTheSets(const ReplacementSet& set, std::size_t& failedMember) {
#ifdef __linux__
  std::vector<const sHeldTemporary*> forced;
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (!set[i]->held || !ForcedWithItsSet(*set[i])) continue;
    const sHeldTemporary* lock = set[i]->held->set;
    if (std::find(forced.begin(), forced.end(), lock) != forced.end()) continue;
    forced.push_back(lock);
    if (const long reason =
            Made(eCommitCall::kSetForce, i, [lock] { return syncfs(lock->fd) == 0; })) {
      failedMember = i;
      return reason;
    }
  }
#else
  (void)set;
  (void)failedMember;
#endif
  return 0;
}

// Writes out what the member's stream buffers, gives the file its looks, forces it to the disk
// and closes it; a member closed before the commit is reopened for it. 0 or the first reason.
long ForceAndClose(sReplacement& member, std::size_t index) {
  if (!member.held) return EBADF;
  if (ForcedWithItsSet(member)) return 0;
  if (!member.stream) {
    const int fd = Reopened(*member.held);
    if (fd < 0) return errno;
    long reason = TakeOverLooks(fd, member.finalName) || !member.held->set ? 0 : EISDIR;
    if (reason == 0) reason = Made(eCommitCall::kForce, index, [fd] { return fsync(fd) == 0; });
    // Its looks changed its change time: that is what the rename then knows it by.
    if (reason == 0 && !KnowAgainLater(fd, member.held->closed)) reason = errno;
    const long closed = ClosedDescriptor(fd, index);
    return reason != 0 ? reason : closed;
  }
  std::FILE* stream = member.stream.get();
  long reason = std::fflush(stream) == 0 ? 0 : errno;
  // A member of a locked set, left open until now, is known by its file from here on.
  if (reason == 0 && member.held->set != nullptr && !KnowAgainLater(fileno(stream), member.held->made)) {
    reason = errno;
  }
  // A folder at the name of a file on its own makes its rename fail; a member of a locked set,
  // which was not looked at as it began, fails the set here, before any rename.
  if (reason == 0 && !TakeOverLooks(fileno(stream), member.finalName) && member.held->set) {
    reason = EISDIR;
  }
  if (reason == 0) {
    reason = Made(eCommitCall::kForce, index, [stream] { return fsync(fileno(stream)) == 0; });
  }
  const long closed = ClosedStream(member.stream, index);
  return reason != 0 ? reason : closed;
}

// A folder that members of the set are renamed into, synced once after the renames.
struct sFolder {
  std::string part;  // FolderPart of its members' names
  std::size_t firstMember = 0;
  int fd = -1;
  long openError = 0;
  int onItsFileSystem = -1;  // a renamed member's descriptor, for a sync of its file system
  std::string renamedName;   // a renamed member's final name, where none has a descriptor
};

// The folder, opened so that it can be synced after the rename: read-only, as fsync needs, or
// where a folder without read permission refuses that, for search alone where the system can
// sync such a descriptor (O_SEARCH; Linux's O_PATH cannot, so it is not tried).
void OpenForSync(sFolder& folder) {
  const std::string name = FolderName(folder.part);
  folder.openError = Made(eCommitCall::kFolderOpen, folder.firstMember, [&] {
    folder.fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder.fd >= 0;
  });
#if defined(O_SEARCH) && !(defined(O_PATH) && O_SEARCH == O_PATH)
  if (folder.fd < 0 && folder.openError == EACCES) {
    folder.fd = open(name.c_str(), O_SEARCH | O_DIRECTORY | O_CLOEXEC);
  }
#endif
}

// The folder's file system has no way to sync a folder (some network and FUSE file systems).
bool FolderCannotBeSynced(long error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// Forces the folder's renames to the disk: its fsync, or on Linux, where the folder could not be
// opened or its descriptor cannot be synced, a sync of the file system the new files are on,
// which holds the folder too. Returns 0 or the reason.
long SyncTheRenames(const sFolder& folder) {
  if (folder.fd >= 0) {
    const long reason =
        Made(eCommitCall::kRenameSync, folder.firstMember, [&] { return fsync(folder.fd) == 0; });
    if (reason == 0 || FolderCannotBeSynced(reason)) return 0;
    if (reason != EBADF) return reason;
  }
#ifdef __linux__
  int fd = folder.onItsFileSystem;
  if (fd < 0) fd = open(folder.renamedName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const long reason =
      Made(eCommitCall::kRenameSync, folder.firstMember, [fd] { return syncfs(fd) == 0; });
  if (fd != folder.onItsFileSystem) close(fd);
  return reason;
#else
  return folder.fd >= 0 ? EBADF : folder.openError;
#endif
}

void CloseFolders(std::vector<sFolder>& folders) {
  for (sFolder& folder : folders) {
    if (folder.fd >= 0) close(folder.fd);
    folder.fd = -1;
  }
}

void Failed(sReplacement& member, long code, const std::string& name) {
  member.error = {code};
  member.failedName = name;
}

// The distinct folders of the set's members, in the order of their first members, and which
// folder each member is in.
std::vector<sFolder> FoldersOf(const ReplacementSet& set, std::vector<std::size_t>& folderOf) {
  std::vector<sFolder> folders;
  std::map<std::string, std::size_t> known;
  folderOf.resize(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) {
    const std::string part = FolderPart(set[i]->finalName);
    const auto found = known.emplace(part, folders.size());
    if (found.second) {
      folders.emplace_back();
      folders.back().part = part;
      folders.back().firstMember = i;
    }
    folderOf[i] = found.first->second;
  }
  return folders;
}

// Renames one member onto its final name, unless the name no longer leads to its own file (on
// a file system whose locks do not reach every run, another may have taken it) or the system
// cannot say whether it does. Its temporary file leaves the list either way; a refused one is
// removed unless the name is known to lead to another file (a member whose lock is held keeps
// others away from its own).
long Renamed(sReplacement& member, std::size_t index) {
  sHeldTemporary& held = *member.held;
  const long named = StillNamedOrWhy(held);
  long reason = named;
  if (named == 0) {
    reason = Made(eCommitCall::kRename, index,
                  [&] { return rename(held.name.c_str(), member.finalName.c_str()) == 0; });
  }
  if (reason != 0 && named != ENOENT) RemovePending(held);
  DropPending(gFirstPending, held);
  return reason;
}

// ---- The lock of a set ----------------------------------------------------------------------

// A killed run's lock file, proven and locked: each temporary file it names that is a provable
// leftover goes, before the lock file itself.
void RemoveTheSetsLeftovers(int fd, const char* lockName) {
  const std::string folder = FolderPart(lockName);
  off_t at = 0;
  ForEachRecordedTemporary(
      "/",
      [fd, &at](char* block, std::size_t size) -> std::size_t {
        ssize_t got;
        do got = pread(fd, block, size, at);
        while (got < 0 && errno == EINTR);
        if (got <= 0) return 0;
        at += got;
        return static_cast<std::size_t>(got);
      },
      [&folder](const std::string& part) { RemoveLeftover((folder + part).c_str()); });
}

// Writes the record of the members' temporary names and forces it to the disk: 0 or the reason.
long RecordTheMembers(int fd, const std::vector<std::string>& finalNames) {
  const bool written = WriteSetRecord(
      finalNames,
      [](const std::string& finalName) {
        const std::string temporary = TemporaryNameFor(finalName);
        return temporary.substr(FolderPart(temporary).size());
      },
      [fd](const char* bytes, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
          const ssize_t wrote = write(fd, bytes + done, count - done);
          if (wrote < 0 && errno == EINTR) continue;
          if (wrote < 0) return false;
          done += static_cast<std::size_t>(wrote);
        }
        return true;
      });
  if (!written) return errno;
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

// ---- The replacement ------------------------------------------------------------------------

std::string TemporaryNameFor(const std::string& finalName) {
  // POSIX names are bytes in no set encoding, cut wherever the limit falls.
  const std::string folder = FolderPart(finalName);
  return TemporaryNameWithin(finalName, folder.size(), LongestNameIn(folder), eNoRoom::kKeepOneUnit,
                             [](char) { return false; });
}

bool NameCanBeReplaced(const std::string& name, sSystemError& why) {
  struct stat existing;
  return NameCanBeReplaced(name, lstat(name.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode),
                           why);
}

bool NameCanBeReplaced(const std::string& name, bool folderThere, sSystemError& why) {
  if (folderThere) {
    why = {EISDIR};
    return false;
  }
  const std::string folder = FolderPart(name);
  const long longest = LongestNameIn(folder);
  if (longest <= 0 || name.size() - folder.size() <= static_cast<std::size_t>(longest)) return true;
  why = {ENAMETOOLONG};
  return false;
}

void RemovePendingTemporaryFiles() {
  for (sPendingEntry* entry = gFirstPending; entry != nullptr; entry = entry->next) {
    const sHeldTemporary& held = static_cast<const sHeldTemporary&>(*entry);
    if (OursToRemove(held)) unlink(held.name.c_str());
    entry->pending = false;
  }
  gFirstPending = nullptr;
}

namespace {

// BeginReplacement, for a member of the locked set or for a file on its own. A member of a set
// is closed before the commit, which looks at its final name and knows its file again by name:
// what a file on its own has looked at now is looked at then.
bool BeginIn(const sHeldTemporary* set, const std::string& finalName, sReplacement& replacement) {
  ReadyToBegin(replacement, finalName);
  struct stat existing;
  if (set == nullptr && lstat(finalName.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    replacement.error = {EISDIR};
    return false;
  }
  std::unique_ptr<sHeldTemporary, sHeldTemporaryDeleter> held(new sHeldTemporary);
  held->name = TemporaryNameFor(finalName);
  held->set = set;

  InstallEndingHandlers(RemovePendingTemporaryFiles);
  EndingSignalsHeld hold;
  const sTaken taken = TakeFreshName(held->name.c_str(), NothingMore, set != nullptr);
  if (taken.fd < 0) {
    replacement.error = taken.error;
    return false;
  }
  held->fd = taken.fd;
  held->made = {taken.made.st_dev, taken.made.st_ino, taken.made.st_size, taken.made.st_ctim};
  AddPending(gFirstPending, *held);
  replacement.held = std::move(held);
  const int streamFd = fcntl(replacement.held->fd, F_DUPFD_CLOEXEC, 0);
  if (streamFd >= 0) replacement.stream.reset(fdopen(streamFd, "wb"));
  if (!replacement.stream) {
    replacement.error = LastSystemError();
    if (streamFd >= 0) close(streamFd);
    RemoveAndLetGo({&replacement});
    return false;
  }
  replacement.finalName = finalName;
  replacement.temporaryName = replacement.held->name;
  return true;
}

}  // namespace

bool BeginReplacement(const std::string& finalName, sReplacement& replacement) {
  return BeginIn(nullptr, finalName, replacement);
}

bool CloseBeforeCommit(sReplacement& replacement) {
  ClearOutcome(replacement, replacement.finalName);
  if (!replacement.held || !replacement.stream) {
    replacement.error = {EBADF};
    return false;
  }
  sHeldTemporary& held = *replacement.held;
  long reason = std::fflush(replacement.stream.get()) == 0 ? 0 : errno;
  // The writes are over: the looks are given now, while a descriptor is at hand, and the change
  // time they leave is part of what the commit knows the file by.
  if (reason == 0 && !TakeOverLooks(held.fd, replacement.finalName)) reason = EISDIR;
  const bool closed = CloseFileStream(replacement.stream);
  if (reason == 0 && !closed) reason = errno;
  // Taken once the writes are through: a network file system may stamp the last of them only
  // as the stream closes.
  if (reason == 0 && !KnowAgainLater(held.fd, held.closed)) reason = errno;
  if (reason != 0) {
    replacement.error = {reason};
    return false;
  }
  CloseHeld(held);
  return true;
}

eCommit CommitReplacements(const ReplacementSet& set) {
  ClearOutcomes(set);
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (const long reason = ForceAndClose(*set[i], i)) {
      Failed(*set[i], reason, set[i]->finalName);
      AbandonReplacements(set);
      return eCommit::kWriteFailed;
    }
  }
  std::size_t failedMember = 0;
  if (const long reason = ForceTheSets(set, failedMember)) {
    Failed(*set[failedMember], reason, set[failedMember]->finalName);
    AbandonReplacements(set);
    return eCommit::kWriteFailed;
  }
  // The folders are opened before the first rename: where one cannot be, nor its file system
  // synced instead, the run fails with every previous output still in place.
  std::vector<std::size_t> folderOf;
  std::vector<sFolder> folders = FoldersOf(set, folderOf);
  for (sFolder& folder : folders) {
    OpenForSync(folder);
#ifndef __linux__
    if (folder.fd < 0) {
      Failed(*set[folder.firstMember], folder.openError, FolderName(folder.part));
      CloseFolders(folders);
      RemoveAndLetGo(set);
      return eCommit::kWriteFailed;
    }
#endif
  }
  bool someRefused = false;
  {
    EndingSignalsHeld hold;
    EnterPointOfNoReturn();
    for (std::size_t i = 0; i < set.size(); ++i) {
      sReplacement& member = *set[i];
      if (const long reason = Renamed(member, i)) {
        Failed(member, reason, member.finalName);
        someRefused = true;
        if (i > 0) continue;
        // Nothing is replaced yet: the set is given up as a whole.
        RemovePendingOf(set);
        LeavePointOfNoReturn();
        LetGo(set);
        CloseFolders(folders);
        return eCommit::kRenameFailed;
      }
      member.replaced = true;
      sFolder& folder = folders[folderOf[i]];
      if (folder.onItsFileSystem < 0) folder.onItsFileSystem = member.held->fd;
      if (folder.renamedName.empty()) folder.renamedName = member.finalName;
    }
  }
  std::vector<long> syncReason(folders.size(), 0);
  for (std::size_t f = 0; f < folders.size(); ++f) {
    if (!folders[f].renamedName.empty()) syncReason[f] = SyncTheRenames(folders[f]);
  }
  CloseFolders(folders);
  bool syncFailed = false;
  for (std::size_t i = 0; i < set.size(); ++i) {
    sReplacement& member = *set[i];
    const long reason = syncReason[folderOf[i]];
    if (member.replaced && reason != 0) {
      Failed(member, reason, FolderName(folders[folderOf[i]].part));
      syncFailed = true;
    }
  }
  LetGo(set);
  if (someRefused) return eCommit::kPartlyReplaced;
  return syncFailed ? eCommit::kWriteFailed : eCommit::kReplaced;
}

void AbandonReplacements(const ReplacementSet& set) {
  for (sReplacement* member : set) CloseFileStream(member->stream);
  RemoveAndLetGo(set);
}

// ---- The lock of a set ----------------------------------------------------------------------

std::string SetLockNameFor(const std::string& stem) {
  const std::string folder = FolderPart(stem);
  return TemporaryNameWithin(stem, folder.size(), LongestNameIn(folder), eNoRoom::kKeepOneUnit,
                             [](char) { return false; }, kSetLockSuffix);
}

bool LockSet(const std::string& lockName, const std::vector<std::string>& finalNames,
             sSetLock& lock) {
  UnlockSet(lock);
  lock.error = {};
  lock.name = lockName;
  std::unique_ptr<sHeldTemporary, sHeldTemporaryDeleter> held(new sHeldTemporary);
  held->name = lockName;
  InstallEndingHandlers(RemovePendingTemporaryFiles);
  EndingSignalsHeld hold;
  const sTaken taken = TakeFreshName(held->name.c_str(), RemoveTheSetsLeftovers);
  if (taken.fd < 0) {
    lock.error = taken.error;
    return false;
  }
  held->fd = taken.fd;
  AddPending(gFirstPending, *held);
  lock.held = std::move(held);
  if (const long reason = RecordTheMembers(lock.held->fd, finalNames)) {
    lock.error = {reason};
    UnlockSet(lock);
    return false;
  }
  return true;
}

bool BeginSetMember(const std::string& finalName, sSetLock& lock, sReplacement& replacement) {
  if (!lock.held) {
    ReadyToBegin(replacement, finalName);
    replacement.error = {EBADF};
    return false;
  }
  return BeginIn(lock.held.get(), finalName, replacement);
}

void UnlockSet(sSetLock& lock) {
  if (!lock.held) return;
  {
    EndingSignalsHeld hold;
    RemovePending(*lock.held);
  }
  CloseHeld(*lock.held);
  lock.held.reset();
}
