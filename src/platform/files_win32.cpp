// The Windows side of the files: reading the input and the cut list, sizes, names and
// identities, and the devices and pipes an output is written into.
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
// clang-format on

#include <algorithm>
#include <cstdint>

#include "platform/files.h"
#include "platform/handles_win32.h"
#include "platform/wide_text_win32.h"

// ---- Streams over handles -------------------------------------------------------------------

HANDLE StreamHandle(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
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

namespace {

// Others may go on reading, writing, renaming or deleting a file the tool reads, as on POSIX.
constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForReading(const std::string& name) {
  return CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ, kShareEverything, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

FileStream OpenFileOrStreamForReading(const std::string& name, bool& isStream,
                                      sSystemError& error) {
  isStream = false;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (name == "-") {
    // A handle of its own, so that closing the list leaves standard input as it was.
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(),
                         &handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      error = LastSystemError();
      return nullptr;
    }
  } else {
    handle = OpenForReading(name);
    if (handle == INVALID_HANDLE_VALUE) {
      error = LastSystemError();
      return nullptr;
    }
  }
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK && !IsDirectoryHandle(handle)) {
    isStream = name == "-";
    return StreamFromHandle(handle, _O_RDONLY, "rb");
  }
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    isStream = true;
    return StreamFromHandle(handle, _O_RDONLY, "rb");
  }
  error = {kNotRegularFile};
  CloseHandle(handle);
  return nullptr;
}

// Opening a pipe or a device to ask would take its one connection or wait on it: the names say
// it, a pipe's by its \\.\pipe\ folder and a device's as the system spells them.
bool NamesAStream(const std::string& name) {
  if (name == "-") return true;
  const std::wstring wide = WideFromUtf8(name);
  if (wide.rfind(L"\\\\.\\pipe\\", 0) == 0) return true;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
}

std::int64_t ReadNext(std::FILE* stream, unsigned char* bytes, std::size_t count,
                      sSystemError& error) {
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  DWORD got = 0;
  if (ReadFile(StreamHandle(stream), bytes, ask, &got, nullptr)) return got;
  // A pipe whose writer has gone has ended, as a file does.
  if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
  error = LastSystemError();
  return -1;
}

namespace {

// The errors that say nothing has the name (no such file, folder, drive or share, or a name no
// file can have), as opposed to a name the system could not look at.
bool SaysNothingIsThere(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
         error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// The 64 bits of the little-endian bytes from at.
std::uint64_t Le64From(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// The file's id, 128 bits where the file system has them (ReFS), else its 64-bit index; the
// same call for every handle, so that two handles of one file give one identity.
bool IdentityOfHandle(HANDLE handle, sFileIdentity& identity) {
  identity = sFileIdentity();
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    identity.volume = id.VolumeSerialNumber;
    identity.fileLow = Le64From(id.FileId.Identifier);
    identity.fileHigh = Le64From(id.FileId.Identifier + 8);
    identity.known = true;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.fileLow = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.known = true;
  return true;
}

// A name in the device namespace (\\.\NUL, \\.\pipe\NAME, and what GetFullPathNameW makes of
// NUL, CON and the other reserved names): opening a pipe there would take one of its instances,
// so such a name is known by its spelling alone.
bool IsDeviceName(const std::string& name) {
  return FullPath(WideFromUtf8(name)).rfind(L"\\\\.\\", 0) == 0;
}

bool IsStreamType(DWORD type) { return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE; }

}  // namespace

bool NameExists(const std::string& name) {
  return GetFileAttributesW(WideFromUtf8(name).c_str()) != INVALID_FILE_ATTRIBUTES ||
         !SaysNothingIsThere(GetLastError());
}

bool IdentityOfOpenFile(std::FILE* stream, sFileIdentity& identity, sSystemError& error) {
  if (IdentityOfHandle(StreamHandle(stream), identity)) return true;
  error = LastSystemError();
  return false;
}

// The identity of the file a link leads to; unknown where it leads nowhere.
sFileIdentity LinkTarget(const std::string& name) {
  sFileIdentity target;
  const HANDLE handle = CreateFileW(WideFromUtf8(name).c_str(), FILE_READ_ATTRIBUTES,
                                    kShareEverything, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return target;
  if (!IdentityOfHandle(handle, target)) target = sFileIdentity();
  CloseHandle(handle);
  return target;
}

bool LookAtOutputName(const std::string& name, sOutputEntry& entry, sSystemError& error) {
  entry = sOutputEntry();
  if (IsDeviceName(name)) {
    entry.kind = eOutputEntry::kStream;
    return true;
  }
  // Opened as itself (a link, not what it points to), a folder too, for its attributes alone.
  const HANDLE handle =
      CreateFileW(WideFromUtf8(name).c_str(), FILE_READ_ATTRIBUTES, kShareEverything, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (SaysNothingIsThere(GetLastError())) return true;
    error = LastSystemError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool looked = true;
  if (IsStreamType(GetFileType(handle))) {
    entry.kind = eOutputEntry::kStream;
  } else if (!GetFileInformationByHandle(handle, &info) ||
             !IdentityOfHandle(handle, entry.identity)) {
    looked = false;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.kind = eOutputEntry::kDirectory;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    entry.kind = eOutputEntry::kLink;
  } else {
    entry.kind = eOutputEntry::kFile;
  }
  if (!looked) error = LastSystemError();
  CloseHandle(handle);
  if (looked) entry.target = entry.kind == eOutputEntry::kLink ? LinkTarget(name) : entry.identity;
  return looked;
}

FileStream OpenStreamForWriting(const std::string& name, sSystemError& error) {
  const std::wstring wide = WideFromUtf8(name);
  const ULONGLONG deadline = GetTickCount64() + kStreamReaderWaitSeconds * 1000ull;
  HANDLE handle;
  for (;;) {
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    error = LastSystemError();
    const ULONGLONG now = GetTickCount64();
    if (error.code != ERROR_PIPE_BUSY || now >= deadline) return nullptr;
    // Every instance of the pipe is taken: wait for one to be free, within what is left.
    WaitNamedPipeW(wide.c_str(), static_cast<DWORD>(deadline - now));
  }
  // Something else took the name since it was looked at: it is no stream to be written into.
  if (!IsStreamType(GetFileType(handle))) {
    CloseHandle(handle);
    error = {ERROR_FILE_EXISTS};
    return nullptr;
  }
  FileStream stream = StreamFromHandle(handle, _O_WRONLY, "wb");
  if (!stream) error = LastSystemError();
  return stream;
}

bool FileByteSize(std::FILE* stream, std::int64_t& size, sSystemError& error) {
  size = 0;
  const HANDLE handle = StreamHandle(stream);
  // FILE_TYPE_UNKNOWN is also what a failed call gives: then, and only then, with an error.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  LARGE_INTEGER bytes;
  if ((type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) ||
      (type == FILE_TYPE_DISK && !GetFileSizeEx(handle, &bytes))) {
    error = LastSystemError();
    return false;
  }
  if (type == FILE_TYPE_DISK) size = static_cast<std::int64_t>(bytes.QuadPart);
  return true;
}

std::int64_t ReadAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes, std::size_t count,
                    sSystemError& error) {
  const HANDLE handle = StreamHandle(stream);
  // A read with an offset on a handle opened for ordinary (not overlapped) use still moves the
  // handle's position, which is the C library's position too; it is put back afterwards.
  LARGE_INTEGER saved;
  const LARGE_INTEGER here = {};
  if (!SetFilePointerEx(handle, here, &saved, FILE_CURRENT)) {
    error = LastSystemError();
    return -1;
  }
  std::size_t done = 0;
  sSystemError failed;
  while (done < count) {
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes + done, ask, &got, &where)) {
      // Reading at or past the end is how a positioned read meets the end of the file.
      const sSystemError reason = LastSystemError();
      if (reason.code != ERROR_HANDLE_EOF) failed = reason;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  if (!SetFilePointerEx(handle, saved, nullptr, FILE_BEGIN) && failed.code == 0) {
    failed = LastSystemError();
  }
  if (failed.code != 0) {
    error = failed;
    return -1;
  }
  return static_cast<std::int64_t>(done);
}

// Windows has no call that starts writeback without waiting for it (FlushFileBuffers waits for
// the whole file), so the cache manager's own lazy writer does it until the final flush.
void StartWriteback(std::FILE*, std::int64_t, std::int64_t) {}

// Nor has it one to drop a range from the cache: the cache manager keeps what it likes.
void ForgetWrittenBytes(std::FILE*, std::int64_t, std::int64_t) {}

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
