// The Windows side of the platform layer. Names arrive and travel as UTF-8 (WTF-8, so that a
// lone surrogate in a Windows name survives the trip) and become UTF-16 for the wide calls;
// every file is opened in binary mode, so the bytes read and written are those of the POSIX
// build.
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

#include "platform/platform.h"

namespace {

// ---- Names: WTF-8 <-> UTF-16 ----------------------------------------------------------------
// WideCharToMultiByte would turn an unpaired surrogate into U+FFFD and the name could no longer
// be opened, so both directions are written out here: a lone surrogate becomes the 3-byte form
// of its code unit and comes back as that code unit.

constexpr wchar_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string Utf8FromWide(const wchar_t* text) {
  std::string out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
    const std::uint32_t next = static_cast<std::uint16_t>(text[i + 1]);
    if (IsHighSurrogate(unit) && IsLowSurrogate(next)) {
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
      ++i;
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
}

// Number of bytes a sequence with this lead byte has, or 0 for a byte that cannot lead one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Bytes that are not UTF-8 cannot come from the command line; should they appear, each becomes
// U+FFFD, which names no file that the caller meant.
std::wstring WideFromUtf8(const std::string& text) {
  static const std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = SequenceLength(lead);
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char byte = static_cast<unsigned char>(text[i + k]);
      valid = (byte & 0xC0) == 0x80;
      code = code << 6 | (byte & 0x3F);
    }
    valid = valid && code >= kSmallest[length] && code <= 0x10FFFF;
    if (!valid) {
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
    i += length;
  }
  return out;
}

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

FileStream OpenRegularFileForReading(const std::string& name) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all; a pipe, the console
  // or a device such as NUL opens, and is turned away here because it is not on a disk.
  const HANDLE handle = OpenForReading(name);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(handle) != FILE_TYPE_DISK || IsDirectoryHandle(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  return StreamFromHandle(handle, _O_RDONLY, "rb");
}

FileStream OpenTextFileForReading(const std::string& name) {
  const HANDLE handle = OpenForReading(name);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (IsDirectoryHandle(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  return StreamFromHandle(handle, _O_RDONLY, "rb");
}

bool NameExists(const std::string& name) {
  return GetFileAttributesW(WideFromUtf8(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CloseFileStream(FileStream& stream) {
  if (!stream) return true;
  return std::fclose(stream.release()) == 0;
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

// Every console event the handler sees ends a console program; it ends here, with the status
// the system's own handler gives (Wine's would give 0), so callers see the run was interrupted.
BOOL WINAPI RemovePendingOnConsoleEvent(DWORD) {
  {
    PendingHeld held;
    gEnding = true;
    RemovePendingLocked();
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

void InstallConsoleEventHandler() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(RemovePendingOnConsoleEvent, TRUE) != 0;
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
  RemovePendingLocked();
}

bool BeginReplacement(const std::string& finalName, sReplacement& replacement) {
  const std::wstring wideFinal = WideFromUtf8(finalName);
  if (IsUnreplaceable(GetFileAttributesW(wideFinal.c_str()))) return false;
  InstallConsoleEventHandler();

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
      RemovePendingTemporaryFile();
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

// ---- Process and console --------------------------------------------------------------------

namespace {

// Lines for a file or a pipe go out in blocks of this size: the echo of a long cut list is
// millions of lines, and a write each would cost more than all the rest of the run.
constexpr std::size_t kConsoleBlockBytes = 64 << 10;

bool OutputIsConsole(HANDLE output) {
  DWORD mode;
  return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

// The buffer is set before anything is written, as setvbuf requires, and is the program's own,
// as on POSIX; a console is written line by line with WriteConsoleW, never through the stream.
void BufferConsoleOutput() {
  static char block[kConsoleBlockBytes];
  if (!OutputIsConsole(GetStdHandle(STD_OUTPUT_HANDLE))) {
    std::setvbuf(stdout, block, _IOFBF, sizeof block);
  }
}

}  // namespace

void PrepareProcess() {
  // No translation of line feeds on the standard streams: redirected output holds exactly the
  // bytes the POSIX build writes, and the final wait reads the byte that was typed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  // A drive without a disk or a lost network share gives a failed open, never a dialog box
  // that no one may be there to answer.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  BufferConsoleOutput();
}

constexpr UINT kShiftJisCodePage = 932;

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

std::string FileNameForMessage(const std::string& name) {
  std::wstring wide = WideFromUtf8(name);
  // A line feed in a name must not end the message line.
  for (wchar_t& unit : wide) {
    if (unit < 0x20 || unit == 0x7F) unit = L'?';
  }
  if (wide.empty()) return name;
  const int size = WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return name;
  // A character code page 932 lacks becomes '?', as the console itself would show it.
  std::string sjis(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                      static_cast<int>(wide.size()), &sjis[0], size, nullptr, nullptr);
  return sjis;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The narrow argv went through the ANSI code page, which cannot hold most names; the wide
  // command line has them all.
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

namespace {

// Shows the Shift_JIS bytes and a line feed on the console as text, whatever code page the
// console itself uses, which stays as it is.
void WriteConsoleText(HANDLE console, const std::string& sjisBytes) {
  std::wstring text;
  if (!sjisBytes.empty()) {
    const int size = static_cast<int>(sjisBytes.size());
    const int units = MultiByteToWideChar(kShiftJisCodePage, 0, sjisBytes.data(), size, nullptr, 0);
    if (units > 0) {
      text.resize(static_cast<std::size_t>(units));
      MultiByteToWideChar(kShiftJisCodePage, 0, sjisBytes.data(), size, &text[0], units);
    }
  }
  text.push_back(L'\n');
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(console, text.data() + done, ask, &written, nullptr) || written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace

void WriteConsoleLine(const std::string& sjisBytes) {
  // Messages are best effort: a closed console must not change what the job does with its
  // files, so write errors here are not acted on.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (OutputIsConsole(output)) {
    std::fflush(stdout);
    WriteConsoleText(output, sjisBytes);
    return;
  }
  // A file or a pipe takes the lines in the stream's large blocks.
  std::fwrite(sjisBytes.data(), 1, sjisBytes.size(), stdout);
  std::fputc('\n', stdout);
}

void FlushConsoleOutput() { std::fflush(stdout); }

void ReadOneInputByte() {
  FlushConsoleOutput();  // the prompt and everything before it are out before the wait
  // ReadFile on the handle itself: no C library buffer takes more than the one byte. On a
  // console in its usual line mode the read returns once Enter is pressed.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  unsigned char byte;
  DWORD got = 0;
  ReadFile(input, &byte, 1, &got, nullptr);
}
