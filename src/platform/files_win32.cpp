// The Windows side of the files: reading the input and the cut list, and the durable replace.
// Names travel as UTF-8 and become UTF-16 for the wide calls; every file is opened in binary
// mode, so the bytes read and written are those of the POSIX build.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/wide_text_win32.h"

namespace {

// ---- Streams over handles -------------------------------------------------------------------

HANDLE StreamHandle(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Others may go on reading, writing, renaming or deleting a file the tool reads, as on POSIX.
constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForReading(const std::string& name) {
  return CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, kShareEverything, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileStream StreamFromHandle(HANDLE handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FileStream stream(_fdopen(fd, mode));
  if (!stream) _close(fd);
  return stream;
}

bool IsDirectoryHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

sSystemError LastSystemError() { return {static_cast<long>(GetLastError())}; }

sSystemError ReadFailureError() { return {ERROR_READ_FAULT}; }

std::string DescribeSystemError(sSystemError error) {
  if (error.code == kNotRegularFile) return "Not a regular file";
  if (error.code == kAnotherRunIsWriting) return "another kutsel run is writing this output";
  wchar_t* text = nullptr;
  const DWORD units = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string described = units > 0 ? Utf8FromWide(text) : "error " + std::to_string(error.code);
  if (text != nullptr) LocalFree(text);
  // The system's text ends in a line break (and often a full stop), which the detail line adds
  // itself.
  while (!described.empty() && (described.back() == '\n' || described.back() == '\r' ||
                                described.back() == ' ' || described.back() == '.')) {
    described.pop_back();
  }
  return described;
}

FileStream OpenRegularFileForReading(const std::string& name, sSystemError& error) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all; a pipe, the console
  // or a device such as NUL opens, and is turned away here because it is not on a disk.
  const HANDLE handle = OpenForReading(name);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastSystemError();
    return nullptr;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK || IsDirectoryHandle(handle)) {
    error = {kNotRegularFile};
    CloseHandle(handle);
    return nullptr;
  }
  return StreamFromHandle(handle, _O_RDONLY, "rb");
}

bool NameExists(const std::string& name) {
  return GetFileAttributesW(WideFromUtf8(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::int64_t FileByteSize(std::FILE* stream) {
  const HANDLE handle = StreamHandle(stream);
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) return 0;
  return static_cast<std::int64_t>(size.QuadPart);
}

std::int64_t StreamPosition(std::FILE* stream) {
  return static_cast<std::int64_t>(_ftelli64(stream));
}

std::int64_t ReadAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes,
                    std::size_t count) {
  const HANDLE handle = StreamHandle(stream);
  // A read with an offset on a handle opened for ordinary (not overlapped) use still moves the
  // handle's position, which is the C library's position too; it is put back afterwards.
  LARGE_INTEGER saved;
  const LARGE_INTEGER here = {};
  if (!SetFilePointerEx(handle, here, &saved, FILE_CURRENT)) return -1;
  std::size_t done = 0;
  bool failed = false;
  while (done < count) {
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes + done, ask, &got, &where)) {
      // Reading at or past the end is how a positioned read meets the end of the file.
      failed = GetLastError() != ERROR_HANDLE_EOF;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  if (!SetFilePointerEx(handle, saved, nullptr, FILE_BEGIN) || failed) return -1;
  return static_cast<std::int64_t>(done);
}

// ---- Replacing the output -------------------------------------------------------------------

namespace {

// The temporary file that a console event (Ctrl+C, Ctrl+Break, the window closing, logoff,
// shutdown) must remove. The handler runs on a thread of its own, so the name and the files
// change together under one lock, and the name lives in a fixed buffer.
SRWLOCK gPendingLock = SRWLOCK_INIT;
wchar_t gPendingTemporary[32768];
bool gHavePendingTemporary = false;
bool gEnding = false;  // a console event came: no rename happens any more
// A second handle of the temporary file, open from its creation until the rename, which goes
// through it: while it is open no other run can open the file to take it for a leftover, since
// it shares nothing but deletion.
HANDLE gHeld = INVALID_HANDLE_VALUE;

// Holds the lock for one change of the pending name and the files it names.
class PendingHeld {
 public:
  PendingHeld() { AcquireSRWLockExclusive(&gPendingLock); }
  ~PendingHeld() { ReleaseSRWLockExclusive(&gPendingLock); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
};

// Removes the pending file with the lock held. The temporary file was opened with
// FILE_SHARE_DELETE, so it goes even while the stream still holds it: the name disappears
// now, or at the latest when the process ends and the handle with it.
void RemovePendingLocked() {
  if (gHavePendingTemporary) DeleteFileW(gPendingTemporary);
  gHavePendingTemporary = false;
}

// Lets the temporary file go, after its name is gone or has become the output's.
void CloseHeldLocked() {
  if (gHeld != INVALID_HANDLE_VALUE) CloseHandle(gHeld);
  gHeld = INVALID_HANDLE_VALUE;
}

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

constexpr wchar_t kTemporarySuffix[] = L".kutsel-tmp";

// FNV-1a of the name's UTF-16 units: a short mark that tells two shortened names apart.
std::uint32_t NameHash(const std::wstring& name) {
  std::uint32_t hash = 2166136261u;
  for (wchar_t c : name) hash = (hash ^ static_cast<std::uint16_t>(c)) * 16777619u;
  return hash;
}

// The temporary file's name: the output's name and the suffix; where that would pass the
// limits (an output name near them), the output's part is shortened and its hash put in.
std::wstring TemporaryName(const std::wstring& wideFinal) {
  const std::wstring whole = wideFinal + kTemporarySuffix;
  const std::size_t over = UnitsOverTheLimits(whole);
  const std::size_t start = LastPartStart(wideFinal);
  if (over == 0) return whole;
  wchar_t mark[16];
  std::swprintf(mark, sizeof mark / sizeof mark[0], L".%08x",
                static_cast<unsigned>(NameHash(wideFinal.substr(start))));
  const std::size_t cut = over + std::wcslen(mark);
  if (wideFinal.size() - start <= cut) return whole;  // no room: the create fails as too long
  std::size_t keep = wideFinal.size() - cut;
  // Never between the two halves of a surrogate pair.
  if (IsLowSurrogate(static_cast<std::uint16_t>(wideFinal[keep])) && keep > start + 1) --keep;
  return wideFinal.substr(0, keep) + mark + kTemporarySuffix;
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
// have. kRefused where neither is offered or both are refused, GetLastError() saying why.
eRename RenameThrough(HANDLE file, const std::wstring& to) {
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
      return FlushFileBuffers(file) ? eRename::kRenamed : eRename::kNotForced;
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

// A file at the temporary name is a killed run's leftover when nothing has it open (a live run
// holds it without sharing reading or writing), it is a plain file of this user with one name,
// and it is opened as itself, not through a link or mount point. Such a file is deleted through
// the handle that proved it, so no other file can be deleted in its place.
eLeftover RemoveLeftover(const std::wstring& name) {
  const HANDLE file = CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0,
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
HANDLE CreateTemporary(const std::wstring& name, sSystemError& error) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    error = LastSystemError();
    if (error.code != ERROR_FILE_EXISTS && error.code != ERROR_ALREADY_EXISTS) break;
    switch (RemoveLeftover(name)) {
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

eCommit Failed(sReplacement& replacement, eCommit result, sSystemError error) {
  replacement.error = error;
  replacement.failedName = replacement.finalName;
  return result;
}

}  // namespace

// A folder cannot be replaced by a file; a read-only file is one its owner asked Windows to
// protect, and MoveFileExW would refuse it only after the whole output was written.
static bool IsUnreplaceable(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

std::string TemporaryNameFor(const std::string& finalName) {
  return Utf8FromWide(TemporaryName(WideFromUtf8(finalName)).c_str());
}

bool NameCanBeReplaced(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  return UnitsOverTheLimits(wide) == 0 && !IsUnreplaceable(GetFileAttributesW(wide.c_str()));
}

void RemovePendingTemporaryFile() {
  PendingHeld held;
  gEnding = true;
  RemovePendingLocked();
}

bool BeginReplacement(const std::string& finalName, sReplacement& replacement) {
  replacement.error = {};
  replacement.failedName = finalName;
  const std::wstring wideFinal = WideFromUtf8(finalName);
  if (IsUnreplaceable(GetFileAttributesW(wideFinal.c_str()))) {
    replacement.error = {ERROR_ACCESS_DENIED};
    return false;
  }
  const std::wstring wideTemporary = TemporaryName(wideFinal);
  if (wideTemporary.size() >= sizeof gPendingTemporary / sizeof gPendingTemporary[0]) {
    replacement.error = {ERROR_FILENAME_EXCED_RANGE};
    return false;
  }
  InstallEndingHandlers();
  HANDLE handle;
  {
    PendingHeld held;
    if (gEnding) {
      replacement.error = {ERROR_OPERATION_ABORTED};
      return false;
    }
    handle = CreateTemporary(wideTemporary, replacement.error);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::wmemcpy(gPendingTemporary, wideTemporary.c_str(), wideTemporary.size() + 1);
    gHavePendingTemporary = true;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &gHeld, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      replacement.error = LastSystemError();
      gHeld = INVALID_HANDLE_VALUE;
      RemovePendingLocked();
      CloseHandle(handle);
      return false;
    }
  }
  replacement.stream = StreamFromHandle(handle, _O_WRONLY, "wb");
  if (!replacement.stream) {
    replacement.error = LastSystemError();
    PendingHeld held;
    RemovePendingLocked();
    CloseHeldLocked();
    return false;
  }
  replacement.finalName = finalName;
  replacement.temporaryName = Utf8FromWide(wideTemporary.c_str());
  return true;
}

// Windows has no call that starts writeback without waiting for it (FlushFileBuffers waits for
// the whole file), so the cache manager's own lazy writer does it until the final flush.
void StartWriteback(std::FILE*, std::int64_t, std::int64_t) {}

eCommit CommitReplacement(sReplacement& replacement) {
  replacement.error = {};
  replacement.failedName = replacement.finalName;
  std::FILE* stream = replacement.stream.get();
  const bool forced =
      stream != nullptr && std::fflush(stream) == 0 && FlushFileBuffers(StreamHandle(stream));
  sSystemError reason = forced ? sSystemError{} : LastSystemError();
  const bool closed = CloseFileStream(replacement.stream);
  if (forced && !closed) reason = LastSystemError();
  const std::wstring wideTemporary = WideFromUtf8(replacement.temporaryName);
  const std::wstring wideFinal = WideFromUtf8(replacement.finalName);
  PendingHeld held;
  if (!forced || !closed || gEnding) {
    RemovePendingLocked();
    CloseHeldLocked();
    return Failed(replacement, eCommit::kWriteFailed,
                  gEnding ? sSystemError{ERROR_OPERATION_ABORTED} : reason);
  }
  EnterPointOfNoReturn();
  // Both renames replace a link at the final name with the file, never writing through it. The
  // fallback, where no rename by handle is offered, lets the file go first, cannot replace a
  // file someone holds open, and waits until the move is on the disk.
  eRename renamed = RenameThrough(gHeld, wideFinal);
  reason = LastSystemError();
  if (renamed == eRename::kRefused) {
    CloseHeldLocked();
    if (MoveFileExW(wideTemporary.c_str(), wideFinal.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      renamed = eRename::kRenamed;
    } else {
      reason = LastSystemError();
    }
  }
  if (renamed == eRename::kRefused) {
    RemovePendingLocked();
    LeavePointOfNoReturn();
    return Failed(replacement, eCommit::kRenameFailed, reason);
  }
  gHavePendingTemporary = false;
  CloseHeldLocked();
  return renamed == eRename::kRenamed ? eCommit::kReplaced
                                      : Failed(replacement, eCommit::kWriteFailed, reason);
}

void AbandonReplacement(sReplacement& replacement) {
  CloseFileStream(replacement.stream);
  PendingHeld held;
  RemovePendingLocked();
  CloseHeldLocked();
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
