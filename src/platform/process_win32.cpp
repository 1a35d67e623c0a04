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

#include "platform/files.h"
#include "platform/process.h"
#include "platform/wide_text_win32.h"

namespace {

// Every console event the handler sees ends a console program; it ends here, with the status
// the system's own handler gives (Wine's would give 0), so callers see the run was interrupted.
BOOL WINAPI RemovePendingOnConsoleEvent(DWORD) {
  RemovePendingTemporaryFile();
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

void InstallEndingHandlers() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(RemovePendingOnConsoleEvent, TRUE) != 0;
}

EndingSignalsHeld::EndingSignalsHeld() {}

EndingSignalsHeld::~EndingSignalsHeld() {}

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
