// The Windows side of the process: start-up, the wide command line, console events and the clock.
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

#include "platform/process.h"
#include "platform/wide_text_win32.h"

namespace {

// Set while no run is past its point of no return; a console event waits for it.
HANDLE NoReturnOver() {
  static const HANDLE over = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return over;
}

// How long a console event waits for a run past its rename to print its message: the system
// ends a process that takes more than 5 s over the window's closing anyway.
constexpr DWORD kNoReturnWaitMs = 10000;

// What the handler runs before the process ends, given once, before the handler is installed.
void (*gCleanUp)() = nullptr;

// Every console event ends a console program: Ctrl+C, Ctrl+Break, and the window's closing, the
// user's logoff and the shutdown, after which the system ends the process itself. Each cleans
// up first (the pending temporary files go); a run past its rename says it is done first. The
// process ends here, with the status the system's own handler gives (Wine's would give 0), so
// callers see the run was interrupted.
BOOL WINAPI CleanUpOnConsoleEvent(DWORD) {
  gCleanUp();
  WaitForSingleObject(NoReturnOver(), kNoReturnWaitMs);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void PrepareProcess() {
  // No translation of line feeds on the standard streams: redirected output holds exactly the
  // bytes the POSIX build writes, and the final wait reads the byte that was typed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  // A drive without a disk or a lost network share gives a failed open, never a dialog box
  // that no one may be there to answer.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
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

void InstallEndingHandlers(void (*cleanUp)()) {
  static bool installed = false;
  NoReturnOver();  // made here, not first in the handler's thread
  if (installed) return;
  gCleanUp = cleanUp;
  installed = SetConsoleCtrlHandler(CleanUpOnConsoleEvent, TRUE) != 0;
}

EndingSignalsHeld::EndingSignalsHeld() {}

EndingSignalsHeld::~EndingSignalsHeld() {}

void EnterPointOfNoReturn() { ResetEvent(NoReturnOver()); }

void LeavePointOfNoReturn() { SetEvent(NoReturnOver()); }

double MonotonicSeconds() {
  static const double ticksPerSecond = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / ticksPerSecond;
}
