// Replacing output files durably. Each new file is written under a temporary name beside its
// output, registered so that an ending signal removes it, and only once whole is it forced to
// the disk and renamed onto the output's name; files that belong together are committed as one
// set. replace_posix.cpp and replace_win32.cpp each implement all of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "platform/system_error.h"

// The platform's own part of a replacement: the temporary file's descriptor (or handle), which
// holds its lock, and its entry in the list of pending temporary files.
struct sHeldTemporary;

// Frees the platform's part, which only the platform's side knows the size of.
struct sHeldTemporaryDeleter {
  void operator()(sHeldTemporary* held) const;
};

// A new file being written in place of finalName. Until its commit renames it, finalName and
// whatever it names or points to are untouched. It owns its temporary file: one still pending
// when the replacement goes is abandoned then.
struct sReplacement {
  sReplacement();  // nothing begun yet
  // Moved, a pending replacement keeps its place in the list of pending temporary files.
  sReplacement(sReplacement&& other) noexcept;
  sReplacement& operator=(sReplacement&&) = delete;
  ~sReplacement();  // abandons one still pending

  std::string finalName;
  std::string temporaryName;
  FileStream stream;  // binary writing into the temporary file; empty once closed
  // Why the last call on the replacement failed: the system's reason (or kAnotherRunIsWriting)
  // and the file it is about, finalName or, where only its sync failed, finalName's folder.
  sSystemError error;
  std::string failedName;
  bool replaced = false;  // the commit renamed the new file onto finalName
  // The platform's; empty once committed or abandoned.
  std::unique_ptr<sHeldTemporary, sHeldTemporaryDeleter> held;
};

// False when no new file can ever stand under the name, decided without writing anything: a
// folder has the name (on Windows also a read-only file, which a rename may not replace), or
// its last part is longer than its folder allows (POSIX: the folder's _PC_NAME_MAX; Windows:
// 255 UTF-16 units a name part and the MAX_PATH limit); why then says which, as the system
// would (EISDIR or ENAMETOOLONG; ERROR_ACCESS_DENIED or ERROR_FILENAME_EXCED_RANGE). True when
// it can, or the limit cannot be learnt.
bool NameCanBeReplaced(const std::string& name, sSystemError& why);

// The same, where the caller has just looked at the name and knows whether a folder has it
// (folder): a check of many names then costs no second look at each (POSIX; Windows still asks
// for the name's attributes, as a read-only file cannot be replaced).
bool NameCanBeReplaced(const std::string& name, bool folder, sSystemError& why);

// The temporary file's name for finalName: finalName + ".kutsel-tmp", beside it, shortened
// where the folder's limit asks for it (temporary_name.h: TemporaryNameWithin).
std::string TemporaryNameFor(const std::string& finalName);

// Makes the temporary file, readable and writable by its owner alone, and holds it locked
// (POSIX: an open-file-description lock or flock; Windows: a handle that shares nothing but
// deletion) until the replacement is committed or abandoned. A file already at the name that a
// live run holds refuses the replacement with kAnotherRunIsWriting and is left alone; one that
// no run holds is the leftover of a run that was killed, and is removed for a fresh file, but
// only where it is provably one: a regular file of this user with one link, reached without
// following links. Any other file there refuses the replacement (EEXIST, ERROR_FILE_EXISTS).
// The file is registered among the pending temporary files, which an ending signal removes.
// A replacement still pending is abandoned first. Returns false, with nothing created and error
// and failedName set, when finalName is a directory or no temporary file can be had.
bool BeginReplacement(const std::string& finalName, sReplacement& replacement);

// Writes out what the stream still buffers, gives the file the looks the commit would give it
// (its writes are over), and closes it before the commit, so that a set of many files keeps few
// descriptors open; the temporary file stays registered, and the commit knows it again by name
// as the file this replacement made, and forces it then (a member of a locked set: together
// with the set, below). Closing lets the file's lock go with its last descriptor: a set that
// closes its members early keeps them from other runs by a lock of its own (sSetLock), taken
// before its first member's begin. False, with error and failedName set, when the bytes did not
// all reach the file; the replacement is then still pending, for its set to abandon.
bool CloseBeforeCommit(sReplacement& replacement);

// ---- Sets whose members close before the commit ---------------------------------------------

// The lock of a set of replacements in one folder whose members are closed before their commit
// and so hold no lock of their own: a lock file beside them, made and locked as a temporary
// file is, for the set's whole life, which names the temporary files of all its members.
struct sSetLock {
  sSetLock();
  sSetLock(const sSetLock&) = delete;
  sSetLock& operator=(const sSetLock&) = delete;
  ~sSetLock();  // unlocks one still held

  std::string name;   // the lock file's
  sSystemError error;  // why the last call failed
  // The platform's: the lock file's descriptor (or handle) and its entry among the pending
  // temporary files; empty once unlocked.
  std::unique_ptr<sHeldTemporary, sHeldTemporaryDeleter> held;
};

// The lock file's name of a set whose members' names begin with stem (a path): stem +
// ".kutsel-lock", its last part shortened where the folder's limit asks for it, as a temporary
// file's is (temporary_name.h).
std::string SetLockNameFor(const std::string& stem);

// Takes the set's lock before any member is begun: makes the lock file, readable and writable
// by its owner alone, locked as a temporary file is, and writes into it the temporary names of
// all of finalNames (TemporaryNameFor; all in the lock file's folder), forced to the disk, so
// that whatever the set leaves behind, after a signal, SIGKILL or a power cut, is named there.
// A lock file that a live run holds refuses with kAnotherRunIsWriting and is left alone; one
// that no run holds is the lock of a killed run: each temporary file it names that is provably
// a leftover (BeginReplacement's rule) is removed, then the lock file itself, for a fresh one.
// Anything else at the name refuses (EEXIST). The lock file is registered among the pending
// temporary files, which an ending signal removes. False, with error set and nothing made, when
// it cannot be had.
bool LockSet(const std::string& lockName, const std::vector<std::string>& finalNames,
             sSetLock& lock);

// BeginReplacement for a member of the locked set, one of the finalNames it was taken for, with
// less looked at now and more at its close: a folder at the final name fails CloseBeforeCommit
// (or the commit, before any rename), and the file, once made and locked, is known again by name
// as it was when closed (or forced). The commit forces the set's members that were closed
// before it together, through the lock (on Linux one syncfs of their file system, through the
// lock file's descriptor opened before any of them was written, so that it hears of every
// failed write-back since).
bool BeginSetMember(const std::string& finalName, sSetLock& lock, sReplacement& replacement);

// Removes the lock file and lets the lock go, once the set is committed or abandoned: every
// member's temporary file is gone or has become its output by then.
void UnlockSet(sSetLock& lock);

// Replacements committed together, in this order; each is its caller's and outlives the call.
using ReplacementSet = std::vector<sReplacement*>;

enum class eCommit {
  kReplaced,        // every final name now names its new file, on the disk
  kWriteFailed,     // a file could not be forced, or a rename could not be put on the disk
  kRenameFailed,    // the first rename was refused: nothing was replaced
  kPartlyReplaced,  // a later rename was refused: each member's `replaced` says which were
};

// Commits the set. Every member's stream is written out and its file given the permission bits
// of the regular file it replaces (a new name: 0666 less the umask) and, where the system lets
// this user, its owner and group; forced to the disk and closed, each close checked (members of
// a locked set closed before the commit: forced together, BeginSetMember). Then, at
// the point of no return (EnterPointOfNoReturn holds the ending signals just before the first
// rename, and they stay held once it is done until the caller has told the user and calls
// LeavePointOfNoReturn), every member is renamed onto its final name in order, replacing a link
// there rather than writing through it, and then each distinct folder has its renames forced
// to the disk once (POSIX: an fsync of the folder, opened before the first rename, where its
// file system can sync one, or on Linux a sync of the whole file system where the folder
// cannot be opened, as a folder without read permission cannot; Windows: each rename goes
// through the file's own handle, which is then flushed, or is written through). A power cut
// after kReplaced finds every new file under its name.
//
// Where a file cannot be forced or closed, or a folder can be neither opened nor its file
// system synced, before the first rename, the whole set is abandoned: every temporary file is
// removed and every final name is untouched (kWriteFailed). Where the first rename is refused,
// the same (kRenameFailed). From the first rename on, every member is still renamed: one that
// is refused has its temporary file removed and its final name untouched (kPartlyReplaced);
// when only a folder's sync fails, the new files already stand under their names
// (kWriteFailed). Each member's replaced says whether its name now leads to its new file, and
// error and failedName why a member failed: the member whose call failed, or for a folder's
// sync every member renamed into that folder.
eCommit CommitReplacements(const ReplacementSet& set);

// Commits a set of this one replacement (CommitReplacements).
eCommit CommitReplacement(sReplacement& replacement);

// Closes and removes every member's temporary file without forcing anything to the disk; each
// final name stays as it was.
void AbandonReplacements(const ReplacementSet& set);

// Abandons a set of this one replacement (AbandonReplacements).
void AbandonReplacement(sReplacement& replacement);

// Removes the temporary file of every replacement still pending, using only calls that are safe
// while the process is ending abnormally; the ending-signal handlers run this.
void RemovePendingTemporaryFiles();

// ---- A seam for tests -----------------------------------------------------------------------

// The calls a commit makes that can fail, each as the system's call would.
enum class eCommitCall {
  kForce,       // a member's file forced to the disk (fsync, FlushFileBuffers) once its stream
                // is written out, or once a member closed before the commit is reopened
  kClose,       // a member's stream closed, or a reopened member's descriptor; a close that
                // fails still closes
  kFolderOpen,  // POSIX: a folder opened for its sync, before the first rename
  kRename,      // a member renamed onto its final name (Windows: by its handle, or moved)
  kRenameSync,  // the renames forced to the disk: POSIX a folder's fsync, or where that cannot
                // be had its file system's sync; Windows a renamed member's flush
  kSetForce,    // Linux: the members of a locked set closed before the commit forced together
                // (the member: the first of them)
};

// Asked before each such call with the member it is for (for a folder, the first member in
// it): 0 lets the call be made; an error code makes the call fail with that code instead.
using CommitCallCheck = long (*)(eCommitCall call, std::size_t member);

// While one lives, every commit asks check before each of its calls: for tests, to see the
// calls in order and to make one of them fail.
class CommitCallsChecked {
 public:
  explicit CommitCallsChecked(CommitCallCheck check);
  ~CommitCallsChecked();
  CommitCallsChecked(const CommitCallsChecked&) = delete;
  CommitCallsChecked& operator=(const CommitCallsChecked&) = delete;
};

// What the check in force says of this call, 0 where none is in force: the commit asks this
// before each of the calls above.
long CommitCallFailure(eCommitCall call, std::size_t member);
