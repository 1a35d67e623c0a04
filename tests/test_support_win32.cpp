// The Windows side of the test helpers: temporary directories, the built program started with
// CreateProcessW, and Windows's own code page 932 tables as the independent encoder. There is
// no POSIX shell here: the tests that need one are not part of the Windows test program, and
// no stream can be made to fail on demand, so the tests that need one skip and say so.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "test_support_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "test_support.h"

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (units <= 0) throw std::runtime_error("not UTF-8: " + utf8);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &out[0], units);
  return out;
}

std::string Narrow(const std::wstring& text, unsigned codePage) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  BOOL lossy = FALSE;
  // UTF-8 takes no "used default character" flag; every other code page reports a loss.
  BOOL* reportLoss = codePage == CP_UTF8 ? nullptr : &lossy;
  const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int bytes =
      WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, reportLoss);
  if (bytes <= 0 || lossy) throw std::runtime_error("text has no form in code page");
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), size, &out[0], bytes, nullptr, nullptr);
  return out;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeDirectory(const std::string& path) {
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    throw std::runtime_error("cannot make directory " + path);
  }
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary directory");
  static unsigned count = 0;
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring name = std::wstring(base) + L"kutsel-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++count);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      path_ = Narrow(name, CP_UTF8);
      if (!path_.empty() && (path_.back() == '\\' || path_.back() == '/')) path_.pop_back();
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary directory");
}

namespace {

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring inside = path + L"\\" + name;
      SetFileAttributesW(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(inside);
      } else {
        DeleteFileW(inside.c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// Where the program under test is: beside this test program, under the name it was built with.
std::wstring ProgramPath() {
  wchar_t self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  std::wstring folder(self, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder + Wide(KUTSEL_PROGRAM);
}

HANDLE InheritableFile(const std::wstring& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TempDir::~TempDir() { RemoveTree(Wide(path_)); }

int RunShell(const std::string&, const sChildLimits&) { return 127; }

bool HaveCommand(const std::string&) { return false; }

std::FILE* StreamFailingAfter(const Bytes&) { return nullptr; }

void* StartKutselWide(const std::string& directory, const std::wstring& arguments,
                      unsigned long creationFlags, const std::string& outputName) {
  const std::wstring folder = Wide(directory);
  const HANDLE input = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE output =
      InheritableFile(folder + L"\\" + Wide(outputName), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE error =
      InheritableFile(folder + L"\\" + Wide(outputName) + L".err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process = {};
  const std::wstring program = ProgramPath();
  std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" ") + arguments;
  // Wine has once been seen to refuse a start under a loaded machine: a refused start is tried
  // again, and a third refusal fails the test with the system's reason.
  bool started = false;
  DWORD refusal = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                             creationFlags, nullptr, folder.c_str(), &startup, &process);
    if (!started) refusal = GetLastError();
  }
  CloseHandle(input);
  CloseHandle(output);
  CloseHandle(error);
  if (!started) {
    ADD_FAILURE() << "kutsel could not be started in " << directory << ": error " << refusal;
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

namespace {

// The size of the largest file directly in the folder.
std::uint64_t LargestFileIn(const std::string& directory) {
  std::uint64_t largest = 0;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((Wide(directory) + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::uint64_t size =
        static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
    largest = std::max(largest, size);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return largest;
}

}  // namespace

int WaitForKutsel(void* process, const std::string& directory, const sChildLimits& limits) {
  if (process == nullptr) return -1;
  // Windows has no limit on the size of a file a process writes: the folder is looked at every
  // tenth of a second instead, which bounds a runaway write just as well.
  const ULONGLONG deadline = GetTickCount64() + 1000ULL * static_cast<unsigned>(limits.seconds);
  const char* stopped = nullptr;
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT) {
    if (LargestFileIn(directory) > limits.fileBytes) {
      stopped = "wrote a file past the size limit";
    } else if (GetTickCount64() > deadline) {
      stopped = "still running past the time limit";
    } else {
      continue;
    }
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    ADD_FAILURE() << "kutsel in " << directory << " " << stopped << " and was ended";
    break;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return stopped != nullptr ? -1 : static_cast<int>(code);
}

sRunResult RunKutselWide(const std::string& directory, const std::wstring& arguments,
                         unsigned long creationFlags, const sChildLimits& limits) {
  sRunResult result;
  result.exitCode = WaitForKutsel(StartKutselWide(directory, arguments, creationFlags, ".stdout"),
                                  directory, limits);
  const std::string out = directory + "/.stdout";
  result.out = ReadFileBytes(out);
  result.err = ReadFileBytes(out + ".err");
  DeleteFileW(Wide(out).c_str());
  DeleteFileW(Wide(out + ".err").c_str());
  return result;
}

sRunResult RunKutsel(const TempDir& dir, const std::string& arguments, const sChildLimits& limits) {
  return RunKutselWide(dir.path(), Wide(arguments), 0, limits);
}

Bytes Sjis(const std::string& utf8) { return Narrow(Wide(utf8), 932); }

std::string Utf8FromSjis(const Bytes& sjis) {
  if (sjis.empty()) return std::string();
  const int size = static_cast<int>(sjis.size());
  const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, sjis.data(), size, nullptr, 0);
  if (units <= 0) throw std::runtime_error("not Shift_JIS");
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, sjis.data(), size, &text[0], units);
  return Narrow(text, CP_UTF8);
}
