// The Windows side of replacing outputs: the temporary files, the list of those still pending
// that the console-event handler walks, and the commit of a set. Names travel as UTF-8 and
// become UTF-16 for the wide calls.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/handles_win32.h"
#include "platform/process.h"
#include "platform/replace.h"
#include "platform/replace_shared.h"
#include "platform/temporary_name.h"
#include "platform/wide_text_win32.h"

struct sHeldTemporary : sPendingEntry {
  // A second handle of the temporary file, open from its creation until the rename, which goes
  // through it (or until the file is closed before the commit): while it is open no other run
  // can open the file to take it for a leftover, since it shares nothing but deletion.
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring name;  // the temporary file's, as the console-event handler removes it
  // Whether, and as what, the file was closed before the commit, to know it again by name.
  bool closedBeforeCommit = false;
  BY_HANDLE_FILE_INFORMATION closed = {};
  // The lock of the set the file was begun in (BeginSetMember); null for a file on its own and
  // for a lock file itself.
  const sHeldTemporary* set = nullptr;
};

void sHeldTemporaryDeleter::operator()(sHeldTemporary* held) const { delete held; }

namespace {

// ---- The pending temporary files ------------------------------------------------------------

// The temporary files that a console event (Ctrl+C, Ctrl+Break, the window closing, logoff,
// shutdown) must remove. The handler runs on a thread of its own, so the list and the files
// change together under one lock.
SRWLOCK gPendingLock = SRWLOCK_INIT;
sPendingEntry* gFirstPending = nullptr;
bool gEnding = false;  // a console event came: no rename happens any more

// Holds the lock for one change of the pending list and the files it names.
class PendingHeld {
 public:
  PendingHeld() { AcquireSRWLockExclusive(&gPendingLock); }
  ~PendingHeld() { ReleaseSRWLockExclusive(&gPendingLock); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
};

// True when the file is the one a member closed before the commit: its volume and index, and
// where a file system reuses indexes (as Wine's does, which gives a file its inode), its
// creation time and size. Not its last write time, which the system may stamp late.
bool SameClosedFile(const BY_HANDLE_FILE_INFORMATION& closed,
                    const BY_HANDLE_FILE_INFORMATION& now) {
  const auto same = [](const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
  };
  return closed.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
         closed.nFileIndexHigh == now.nFileIndexHigh && closed.nFileIndexLow == now.nFileIndexLow &&
         closed.nFileSizeHigh == now.nFileSizeHigh && closed.nFileSizeLow == now.nFileSizeLow &&
         same(closed.ftCreationTime, now.ftCreationTime);
}

// The temporary file of a member closed before the commit, opened again by name as itself, not
// through a link, and only where it is still the member's own file; none, with the last error
// set, if not.
HANDLE Reopened(const sHeldTemporary& held) {
  const HANDLE file = CreateFileW(held.name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION now;
  if (GetFileInformationByHandle(file, &now) && SameClosedFile(held.closed, now)) return file;
  CloseHandle(file);
  SetLastError(ERROR_FILE_NOT_FOUND);  // the name leads to another file now
  return INVALID_HANDLE_VALUE;
}

// Removes a pending file with the lock held. The temporary file was opened with
// FILE_SHARE_DELETE, so it goes even while the stream still holds it: the name disappears
// now, or at the latest when the process ends and the handle with it. A file closed before the
// commit has no handle left to keep other runs out: it is removed only while the name still
// leads to it.
void RemovePendingLocked(sHeldTemporary& held) {
  if (held.pending && !held.closedBeforeCommit) {
    DeleteFileW(held.name.c_str());
  } else if (held.pending) {
    const HANDLE proved = Reopened(held);
    if (proved != INVALID_HANDLE_VALUE) {
      DeleteFileW(held.name.c_str());
      CloseHandle(proved);
    }
  }
  DropPending(gFirstPending, held);
}

// Lets the temporary file go, after its name is gone or has become the output's.
void CloseHeldLocked(sHeldTemporary& held) {
  if (held.handle != INVALID_HANDLE_VALUE) CloseHandle(held.handle);
  held.handle = INVALID_HANDLE_VALUE;
}

void RemovePendingOfLocked(const ReplacementSet& set) {
  for (sReplacement* member : set) {
    if (member->held) RemovePendingLocked(*member->held);
  }
}

void LetGoLocked(const ReplacementSet& set) {
  for (sReplacement* member : set) {
    if (member->held) CloseHeldLocked(*member->held);
    member->held.reset();
  }
}

// ---- Names --------------------------------------------------------------------------------

// Where the last part of a path starts.
std::size_t LastPartStart(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? 0 : slash + 1;
}

// The longest name part, in UTF-16 units, that NTFS, exFAT, FAT's long names and ReFS hold.
// (GetVolumeInformationW would ask the volume, but Wine then writes a warning to standard
// error for every folder it cannot read the volume of.)
constexpr std::size_t kLongestNamePart = 255;

// A name that starts with \\?\ is passed on as it is, without the MAX_PATH limit.
bool IsVerbatim(const std::wstring& name) { return name.rfind(L"\\\\?\\", 0) == 0; }

// How many UTF-16 units the name is over its limits: the longest component, and for a name
// the program does not pass on verbatim, MAX_PATH with its terminating null.
std::size_t UnitsOverTheLimits(const std::wstring& name) {
  const std::wstring full = FullPath(name);
  if (full.empty()) return 0;
  const std::size_t part = full.size() - LastPartStart(full);
  std::size_t over = part > kLongestNamePart ? part - kLongestNamePart : 0;
  if (!IsVerbatim(name) && full.size() > MAX_PATH - 1)
    over = std::max(over, full.size() - (MAX_PATH - 1));
  return over;
}

// A folder cannot be replaced by a file; a read-only file is one its owner asked Windows to
// protect, and MoveFileExW would refuse it only after the whole output was written.
bool IsUnreplaceable(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// The temporary file's name for the output's (or with another suffix, a set's lock file's). The
// limit is measured on the name with the suffix: the longest last part that fits is that part
// less what the whole passes the limits by.
std::wstring TemporaryName(const std::wstring& wideFinal,
                           const char* suffixText = kTemporarySuffix) {
  const std::size_t start = LastPartStart(wideFinal);
  const std::wstring suffix(suffixText, suffixText + std::char_traits<char>::length(suffixText));
  const std::size_t over = UnitsOverTheLimits(wideFinal + suffix);
  const long long longest = static_cast<long long>(wideFinal.size() - start + suffix.size()) -
                            static_cast<long long>(over);
  return TemporaryNameWithin(
      wideFinal, start, longest, eNoRoom::kWholeName,
      [](wchar_t unit) { return IsLowSurrogate(static_cast<std::uint16_t>(unit)); }, suffixText);
}

// ---- The seam -------------------------------------------------------------------------------

// Makes one of the commit's calls, or lets the seam fail it: no error where it succeeded, else
// the reason, taken at the call.
template <typename Call>
sSystemError Made(eCommitCall call, std::size_t member, Call made) {
  if (const long injected = CommitCallFailure(call, member)) return {injected};
  return made() ? sSystemError{} : LastSystemError();
}

// ---- The replacing rename -------------------------------------------------------------------

// FILE_RENAME_INFO as Windows 10 (1607) reads it for FileRenameInfoEx, with the flags where
// older headers have a BOOLEAN; MinGW's headers may have neither the class nor the flags.
struct sRenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;  // in bytes, without the terminating null
  WCHAR fileName[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr int kFileRenameInfoEx = 22;

using SetFileInformationCall = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// Looked up when first needed, so that the program still starts where kernel32 lacks it.
SetFileInformationCall SetFileInformationByHandleIfPresent() {
  static const SetFileInformationCall call = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel ? GetProcAddress(kernel, "SetFileInformationByHandle") : nullptr;
    // Through void (*)(), which converts to any function pointer without a warning.
    return reinterpret_cast<SetFileInformationCall>(reinterpret_cast<void (*)()>(found));
  }();
  return call;
}

enum class eRename { kRenamed, kNotForced, kRefused };

// Renames the open file onto the name, replacing what is there, then forces the rename to the
// disk through the handle. First with POSIX semantics, where the name goes over to the new file
// even while another program holds the old one open with delete sharing (which keeps reading
// what it opened); then the older rename by handle, which Windows before 10 1607 and Wine
// have. kRefused where neither is offered or both are refused; reason says why a rename was not
// forced.
eRename RenameThrough(HANDLE file, const std::wstring& to, std::size_t member,
                      sSystemError& reason) {
  const SetFileInformationCall setInformation = SetFileInformationByHandleIfPresent();
  const std::wstring target = FullPath(to);
  if (setInformation == nullptr || target.empty()) return eRename::kRefused;
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(sRenameInfoEx) + nameBytes, 0);
  sRenameInfoEx* info = reinterpret_cast<sRenameInfoEx*>(buffer.data());
  info->rootDirectory = nullptr;
  info->fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->fileName, target.c_str(), nameBytes);
  // The older class reads the first byte of flags as its ReplaceIfExists.
  const struct {
    int infoClass;
    DWORD flags;
  } tries[] = {{kFileRenameInfoEx, kRenameReplaceIfExists | kRenamePosixSemantics},
               {FileRenameInfo, kRenameReplaceIfExists}};
  for (const auto& attempt : tries) {
    info->flags = attempt.flags;
    if (setInformation(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(attempt.infoClass), info,
                       static_cast<DWORD>(buffer.size()))) {
      reason = Made(eCommitCall::kRenameSync, member, [file] { return FlushFileBuffers(file); });
      return reason.code == 0 ? eRename::kRenamed : eRename::kNotForced;
    }
  }
  return eRename::kRefused;
}

// ---- The temporary file -------------------------------------------------------------------

// True when the file's owner is the user this process runs as, or the file system keeps no
// owners (FAT), where any file is as much this user's as anyone's.
bool OwnedByThisUser(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = owner == nullptr;
  HANDLE token = nullptr;
  if (!ours && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    unsigned char user[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, user, sizeof user, &size)) {
      ours = EqualSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, owner) != 0;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return ours;
}

enum class eLeftover { kRemoved, kHeldByARun, kNotALeftover, kFailed };

// What is done with a proven leftover, open for reading, just before it is deleted.
using BeforeRemoving = void (*)(HANDLE file, const std::wstring& name);

// A file at the temporary name is a killed run's leftover when nothing has it open (a live run
// holds it without sharing reading or writing), it is a plain file of this user with one name,
// and it is opened as itself, not through a link or mount point. Such a file is deleted through
// the handle that proved it, so no other file can be deleted in its place.
eLeftover RemoveLeftover(const std::wstring& name, BeforeRemoving beforeRemoving = nullptr) {
  const DWORD reading = beforeRemoving != nullptr ? GENERIC_READ : 0;
  const HANDLE file =
      CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL | reading, 0,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return eLeftover::kHeldByARun;
    if (error == ERROR_FILE_NOT_FOUND) return eLeftover::kRemoved;  // gone meanwhile
    // A folder does not open without backup semantics.
    return error == ERROR_ACCESS_DENIED ? eLeftover::kNotALeftover : eLeftover::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const SetFileInformationCall setInformation = SetFileInformationByHandleIfPresent();
  eLeftover result = eLeftover::kNotALeftover;
  if (GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nNumberOfLinks == 1 && OwnedByThisUser(file)) {
    if (beforeRemoving != nullptr) beforeRemoving(file, name);
    FILE_DISPOSITION_INFO deleted = {TRUE};
    result = setInformation != nullptr &&
                     setInformation(file, FileDispositionInfo, &deleted, sizeof deleted)
                 ? eLeftover::kRemoved
                 : eLeftover::kFailed;
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return result;
}

// Creates the temporary file exclusively (CREATE_NEW never opens through a link already
// there), sharing only deletion, so the console handler can delete it while it is open and no
// other run can open it. Returns the handle, or none with error set.
HANDLE CreateTemporary(const std::wstring& name, sSystemError& error,
                       BeforeRemoving beforeRemoving = nullptr) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    error = LastSystemError();
    if (error.code != ERROR_FILE_EXISTS && error.code != ERROR_ALREADY_EXISTS) break;
    switch (RemoveLeftover(name, beforeRemoving)) {
      case eLeftover::kRemoved:
        continue;
      case eLeftover::kHeldByARun:
        error = {kAnotherRunIsWriting};
        return INVALID_HANDLE_VALUE;
      case eLeftover::kNotALeftover:
        error = {ERROR_FILE_EXISTS};
        return INVALID_HANDLE_VALUE;
      case eLeftover::kFailed:
        error = LastSystemError();
        return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// ---- The commit -----------------------------------------------------------------------------

// Closes the member's stream, or the handle of a member reopened for the commit, as the seam
// lets it: no error, or the reason. A failed close still closes.
sSystemError ClosedStream(FileStream& stream, std::size_t member) {
  const long injected = CommitCallFailure(eCommitCall::kClose, member);
  const bool closed = CloseFileStream(stream);
  if (injected != 0) return {injected};
  return closed ? sSystemError{} : LastSystemError();
}

sSystemError ClosedHandle(HANDLE file, std::size_t member) {
  const long injected = CommitCallFailure(eCommitCall::kClose, member);
  const bool closed = CloseHandle(file) != 0;
  if (injected != 0) return {injected};
  return closed ? sSystemError{} : LastSystemError();
}

// Writes out what the member's stream buffers, forces the file to the disk and closes it; a
// member closed before the commit is reopened for it. No error, or the first reason.
sSystemError ForceAndClose(sReplacement& member, std::size_t index) {
  if (!member.held) return {ERROR_INVALID_HANDLE};
  if (!member.stream) {
    const HANDLE file = Reopened(*member.held);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    const sSystemError reason =
        Made(eCommitCall::kForce, index, [file] { return FlushFileBuffers(file) != 0; });
    const sSystemError closed = ClosedHandle(file, index);
    return reason.code != 0 ? reason : closed;
  }
  std::FILE* stream = member.stream.get();
  sSystemError reason = std::fflush(stream) == 0 ? sSystemError{} : LastSystemError();
  if (reason.code == 0) {
    reason = Made(eCommitCall::kForce, index,
                  [stream] { return FlushFileBuffers(StreamHandle(stream)) != 0; });
  }
  const sSystemError closed = ClosedStream(member.stream, index);
  return reason.code != 0 ? reason : closed;
}

void Failed(sReplacement& member, sSystemError error) {
  member.error = error;
  member.failedName = member.finalName;
}

// Renames one member onto its final name, with the lock held; a member closed before the commit
// is reopened for it. Both renames replace a link at the final name with the file, never
// writing through it. The fallback, where no rename by handle is offered, lets the file go
// first, cannot replace a file someone holds open, and waits until the move is on the disk. A
// refused member's temporary file is removed where it is still the member's; the file leaves
// the list either way, and is let go.
eRename RenamedLocked(sReplacement& member, std::size_t index, sSystemError& reason) {
  sHeldTemporary& held = *member.held;
  const std::wstring wideFinal = WideFromUtf8(member.finalName);
  reason = {CommitCallFailure(eCommitCall::kRename, index)};
  if (reason.code == 0 && held.handle == INVALID_HANDLE_VALUE) {
    held.handle = Reopened(held);
    if (held.handle == INVALID_HANDLE_VALUE) reason = LastSystemError();
  }
  const bool ours = held.handle != INVALID_HANDLE_VALUE;
  eRename renamed = eRename::kRefused;
  if (reason.code == 0) {
    renamed = RenameThrough(held.handle, wideFinal, index, reason);
    if (renamed == eRename::kRefused) {
      CloseHeldLocked(held);
      if (MoveFileExW(held.name.c_str(), wideFinal.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        renamed = eRename::kRenamed;
      } else {
        reason = LastSystemError();
      }
    }
  }
  // A member closed before the commit is removed only where it is proven its own again.
  if (renamed == eRename::kRefused && (ours || held.closedBeforeCommit)) RemovePendingLocked(held);
  DropPending(gFirstPending, held);
  CloseHeldLocked(held);
  return renamed;
}

// ---- The lock of a set ----------------------------------------------------------------------

// A killed run's lock file, proven and open: each temporary file it names that is a provable
// leftover goes, before the lock file itself.
void RemoveTheSetsLeftovers(HANDLE file, const std::wstring& lockName) {
  const std::wstring folder = lockName.substr(0, LastPartStart(lockName));
  ForEachRecordedTemporary(
      "\\/:",
      [file](char* block, std::size_t size) -> std::size_t {
        DWORD got = 0;
        return ReadFile(file, block, static_cast<DWORD>(size), &got, nullptr) ? got : 0;
      },
      [&folder](const std::string& part) { RemoveLeftover(folder + WideFromUtf8(part)); });
}

// Writes the record of the members' temporary names and forces it to the disk: no error, or
// the reason.
sSystemError RecordTheMembers(HANDLE file, const std::vector<std::string>& finalNames) {
  const bool written = WriteSetRecord(
      finalNames,
      [](const std::string& finalName) {
        const std::wstring temporary = TemporaryName(WideFromUtf8(finalName));
        return Utf8FromWide(temporary.c_str() + LastPartStart(temporary));
      },
      [file](const char* bytes, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
          DWORD wrote = 0;
          const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1 << 20));
          if (!WriteFile(file, bytes + done, piece, &wrote, nullptr)) return false;
          done += wrote;
        }
        return true;
      });
  if (!written || !FlushFileBuffers(file)) return LastSystemError();
  return {};
}

}  // namespace

// ---- The replacement ------------------------------------------------------------------------

std::string TemporaryNameFor(const std::string& finalName) {
  return Utf8FromWide(TemporaryName(WideFromUtf8(finalName)).c_str());
}

bool NameCanBeReplaced(const std::string& name, sSystemError& why) {
  const std::wstring wide = WideFromUtf8(name);
  if (UnitsOverTheLimits(wide) != 0) {
    why = {ERROR_FILENAME_EXCED_RANGE};
    return false;
  }
  if (IsUnreplaceable(GetFileAttributesW(wide.c_str()))) {
    why = {ERROR_ACCESS_DENIED};  // what the rename onto it would say
    return false;
  }
  return true;
}

bool NameCanBeReplaced(const std::string& name, bool folder, sSystemError& why) {
  if (folder) {
    why = {ERROR_ACCESS_DENIED};
    return false;
  }
  return NameCanBeReplaced(name, why);
}

void RemovePendingTemporaryFiles() {
  PendingHeld held;
  gEnding = true;
  while (gFirstPending != nullptr)
    RemovePendingLocked(static_cast<sHeldTemporary&>(*gFirstPending));
}

bool BeginReplacement(const std::string& finalName, sReplacement& replacement) {
  ReadyToBegin(replacement, finalName);
  const std::wstring wideFinal = WideFromUtf8(finalName);
  if (IsUnreplaceable(GetFileAttributesW(wideFinal.c_str()))) {
    replacement.error = {ERROR_ACCESS_DENIED};
    return false;
  }
  std::unique_ptr<sHeldTemporary, sHeldTemporaryDeleter> held(new sHeldTemporary);
  held->name = TemporaryName(wideFinal);
  InstallEndingHandlers(RemovePendingTemporaryFiles);
  HANDLE handle;
  {
    PendingHeld locked;
    if (gEnding) {
      replacement.error = {ERROR_OPERATION_ABORTED};
      return false;
    }
    handle = CreateTemporary(held->name, replacement.error);
    if (handle == INVALID_HANDLE_VALUE) return false;
    AddPending(gFirstPending, *held);
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &held->handle, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      replacement.error = LastSystemError();
      held->handle = INVALID_HANDLE_VALUE;
      RemovePendingLocked(*held);
      CloseHandle(handle);
      return false;
    }
  }
  replacement.held = std::move(held);
  replacement.stream = StreamFromHandle(handle, _O_WRONLY, "wb");
  if (!replacement.stream) {
    replacement.error = LastSystemError();
    PendingHeld locked;
    RemovePendingOfLocked({&replacement});
    LetGoLocked({&replacement});
    return false;
  }
  replacement.finalName = finalName;
  replacement.temporaryName = Utf8FromWide(replacement.held->name.c_str());
  return true;
}

bool CloseBeforeCommit(sReplacement& replacement) {
  ClearOutcome(replacement, replacement.finalName);
  if (!replacement.held || !replacement.stream) {
    replacement.error = {ERROR_INVALID_HANDLE};
    return false;
  }
  sHeldTemporary& held = *replacement.held;
  sSystemError reason =
      std::fflush(replacement.stream.get()) == 0 ? sSystemError{} : LastSystemError();
  const bool closed = CloseFileStream(replacement.stream);
  if (reason.code == 0 && !closed) reason = LastSystemError();
  if (reason.code == 0 && !GetFileInformationByHandle(held.handle, &held.closed)) {
    reason = LastSystemError();
  }
  if (reason.code != 0) {
    replacement.error = reason;
    return false;
  }
  PendingHeld locked;
  held.closedBeforeCommit = true;
  CloseHeldLocked(held);
  return true;
}

eCommit CommitReplacements(const ReplacementSet& set) {
  ClearOutcomes(set);
  for (std::size_t i = 0; i < set.size(); ++i) {
    const sSystemError reason = ForceAndClose(*set[i], i);
    if (reason.code != 0) {
      Failed(*set[i], reason);
      AbandonReplacements(set);
      return eCommit::kWriteFailed;
    }
  }
  PendingHeld locked;
  if (gEnding) {
    if (!set.empty()) Failed(*set[0], {ERROR_OPERATION_ABORTED});
    RemovePendingOfLocked(set);
    LetGoLocked(set);
    return eCommit::kWriteFailed;
  }
  EnterPointOfNoReturn();
  bool someRefused = false;
  bool someNotForced = false;
  for (std::size_t i = 0; i < set.size(); ++i) {
    sReplacement& member = *set[i];
    sSystemError reason;
    const eRename renamed = RenamedLocked(member, i, reason);
    if (renamed == eRename::kRefused) {
      Failed(member, reason);
      someRefused = true;
      if (i > 0) continue;
      // Nothing is replaced yet: the set is given up as a whole.
      RemovePendingOfLocked(set);
      LeavePointOfNoReturn();
      LetGoLocked(set);
      return eCommit::kRenameFailed;
    }
    member.replaced = true;
    if (renamed == eRename::kNotForced) {
      Failed(member, reason);
      someNotForced = true;
    }
  }
  LetGoLocked(set);
  if (someRefused) return eCommit::kPartlyReplaced;
  return someNotForced ? eCommit::kWriteFailed : eCommit::kReplaced;
}

void AbandonReplacements(const ReplacementSet& set) {
  for (sReplacement* member : set) CloseFileStream(member->stream);
  PendingHeld locked;
  RemovePendingOfLocked(set);
  LetGoLocked(set);
}

// ---- The lock of a set ----------------------------------------------------------------------

std::string SetLockNameFor(const std::string& stem) {
  return Utf8FromWide(TemporaryName(WideFromUtf8(stem), kSetLockSuffix).c_str());
}

bool LockSet(const std::string& lockName, const std::vector<std::string>& finalNames,
             sSetLock& lock) {
  UnlockSet(lock);
  lock.error = {};
  lock.name = lockName;
  std::unique_ptr<sHeldTemporary, sHeldTemporaryDeleter> held(new sHeldTemporary);
  held->name = WideFromUtf8(lockName);
  InstallEndingHandlers(RemovePendingTemporaryFiles);
  {
    PendingHeld locked;
    if (gEnding) {
      lock.error = {ERROR_OPERATION_ABORTED};
      return false;
    }
    held->handle = CreateTemporary(held->name, lock.error, RemoveTheSetsLeftovers);
    if (held->handle == INVALID_HANDLE_VALUE) return false;
    AddPending(gFirstPending, *held);
  }
  lock.held = std::move(held);
  const sSystemError recorded = RecordTheMembers(lock.held->handle, finalNames);
  if (recorded.code != 0) {
    lock.error = recorded;
    UnlockSet(lock);
    return false;
  }
  return true;
}

bool BeginSetMember(const std::string& finalName, sSetLock& lock, sReplacement& replacement) {
  if (!lock.held) {
    ReadyToBegin(replacement, finalName);
    replacement.error = {ERROR_INVALID_HANDLE};
    return false;
  }
  if (!BeginReplacement(finalName, replacement)) return false;
  replacement.held->set = lock.held.get();
  return true;
}

void UnlockSet(sSetLock& lock) {
  if (!lock.held) return;
  PendingHeld locked;
  RemovePendingLocked(*lock.held);
  CloseHeldLocked(*lock.held);
  lock.held.reset();
}
