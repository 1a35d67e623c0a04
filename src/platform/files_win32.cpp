// The Windows side of the files: reading the input and the cut list, and the durable replace.
// Names travel as UTF-8 and become UTF-16 for the wide calls; every file is opened in binary
// mode, so the bytes read and written are those of the POSIX build.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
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
  wchar_t* text = nullptr;
  const DWORD units = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.code), 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string described = units > 0 ? Utf8FromWide(text) : "error " + std::to_string(error.code);
  if (text != nullptr) LocalFree(text);
  // The system's text ends in a line break (and often a full stop), which the detail line adds itself.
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

// Six random characters, as mkstemp gives on POSIX: digits and lower-case letters only, because
// Windows names ignore case. CREATE_NEW decides whether a name is really free.
std::wstring TemporarySuffix(unsigned attempt) {
  static unsigned calls = 0;
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  std::uint64_t mixed = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^
                         static_cast<std::uint64_t>(ticks.QuadPart) ^ (++calls + attempt)) *
                        0x9E3779B97F4A7C15ull;
  mixed ^= mixed >> 29;
  wchar_t text[7];
  for (int i = 0; i < 6; ++i, mixed /= 36)
    text[i] = L"0123456789abcdefghijklmnopqrstuvwxyz"[mixed % 36];
  text[6] = 0;
  return text;
}

// The name's full path, as the length limits count it; empty when there is none.
std::wstring FullPath(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
  full.resize(length < size ? length : 0);
  return full;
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

// The temporary file's name: the output's name, a dot and the suffix; where that would pass the
// limits (an output name near them), the output's part of it is shortened to fit.
std::wstring TemporaryName(const std::wstring& wideFinal, const std::wstring& suffix) {
  const std::wstring tail = L"." + suffix;
  std::wstring name = wideFinal;
  const std::size_t over = UnitsOverTheLimits(name + tail);
  const std::size_t start = LastPartStart(name);
  if (over > 0 && name.size() - start > over) {
    std::size_t keep = name.size() - over;
    // Never between the two halves of a surrogate pair.
    if (IsLowSurrogate(static_cast<std::uint16_t>(name[keep])) && keep > start + 1) --keep;
    name.resize(keep);
  }
  return name + tail;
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

// The rename with POSIX semantics: the name goes over to the new file even while another
// program holds the old one open with delete sharing, which keeps reading what it opened. The
// handle then forces the rename to the disk. kRefused where the system or the file system
// does not offer it (before Windows 10 1607, FAT), so the caller can fall back.
eRename RenameReplacingOpenFile(const std::wstring& from, const std::wstring& to) {
  const SetFileInformationCall setInformation = SetFileInformationByHandleIfPresent();
  const std::wstring target = FullPath(to);
  if (setInformation == nullptr || target.empty()) return eRename::kRefused;
  const HANDLE file = CreateFileW(from.c_str(), DELETE | GENERIC_WRITE, kShareEverything, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return eRename::kRefused;
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(sRenameInfoEx) + nameBytes, 0);
  sRenameInfoEx* info = reinterpret_cast<sRenameInfoEx*>(buffer.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->rootDirectory = nullptr;
  info->fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->fileName, target.c_str(), nameBytes);
  eRename result = eRename::kRefused;
  if (setInformation(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                     static_cast<DWORD>(buffer.size()))) {
    result = FlushFileBuffers(file) ? eRename::kRenamed : eRename::kNotForced;
  }
  CloseHandle(file);
  return result;
}

}  // namespace

// A folder cannot be replaced by a file; a read-only file is one its owner asked Windows to
// protect, and MoveFileExW would refuse it only after the whole output was written.
static bool IsUnreplaceable(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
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
  const std::wstring wideFinal = WideFromUtf8(finalName);
  if (IsUnreplaceable(GetFileAttributesW(wideFinal.c_str()))) return false;
  InstallEndingHandlers();

  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring wideTemporary = TemporaryName(wideFinal, TemporarySuffix(attempt));
    if (wideTemporary.size() >= sizeof gPendingTemporary / sizeof gPendingTemporary[0]) {
      return false;
    }
    HANDLE handle;
    {
      PendingHeld held;
      if (gEnding) return false;
      // CREATE_NEW makes the name exclusively and never opens through a link already there.
      handle = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        return false;
      }
      std::wmemcpy(gPendingTemporary, wideTemporary.c_str(), wideTemporary.size() + 1);
      gHavePendingTemporary = true;
    }
    replacement.stream = StreamFromHandle(handle, _O_WRONLY, "wb");
    if (!replacement.stream) {
      PendingHeld held;
      RemovePendingLocked();
      return false;
    }
    replacement.finalName = finalName;
    replacement.temporaryName = Utf8FromWide(wideTemporary.c_str());
    return true;
  }
  return false;
}

// Windows has no call that starts writeback without waiting for it (FlushFileBuffers waits for
// the whole file), so the cache manager's own lazy writer does it until the final flush.
void StartWriteback(std::FILE*, std::int64_t, std::int64_t) {}

eCommit CommitReplacement(sReplacement& replacement) {
  std::FILE* stream = replacement.stream.get();
  const bool forced =
      stream != nullptr && std::fflush(stream) == 0 && FlushFileBuffers(StreamHandle(stream));
  const bool closed = CloseFileStream(replacement.stream);
  const std::wstring wideTemporary = WideFromUtf8(replacement.temporaryName);
  const std::wstring wideFinal = WideFromUtf8(replacement.finalName);
  PendingHeld held;
  if (!forced || !closed || gEnding) {
    RemovePendingLocked();
    return eCommit::kWriteFailed;
  }
  // Both renames replace a link at the final name with the file, never writing through it; the
  // fallback cannot replace a file someone holds open, and waits until the move is on the disk.
  eRename renamed = RenameReplacingOpenFile(wideTemporary, wideFinal);
  if (renamed == eRename::kRefused &&
      MoveFileExW(wideTemporary.c_str(), wideFinal.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    renamed = eRename::kRenamed;
  }
  if (renamed == eRename::kRefused) {
    RemovePendingLocked();
    return eCommit::kRenameFailed;
  }
  gHavePendingTemporary = false;
  return renamed == eRename::kRenamed ? eCommit::kReplaced : eCommit::kWriteFailed;
}

void AbandonReplacement(sReplacement& replacement) {
  CloseFileStream(replacement.stream);
  PendingHeld held;
  RemovePendingLocked();
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
