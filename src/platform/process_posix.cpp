// The POSIX side of the process: start-up, arguments, the ending signals and the clock.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>

#include <cstring>

#include "platform/process.h"

namespace {

// Signals whose default action does not end the process (it stops, continues or ignores it),
// and the two that cannot be caught: every other signal the system defines, the real-time ones
// included, ends the process unless handled, so each of those gets the clean-up.
bool LeavesTheProcessRunning(int signalNumber) {
  switch (signalNumber) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
#ifdef SIGWINCH
    case SIGWINCH:
#endif
#ifdef SIGINFO
    case SIGINFO:
#endif
      return true;
    default:
      return false;
  }
}

// The highest signal number to look at: the last real-time signal where there are any.
int LastSignalNumber() {
#ifdef SIGRTMAX
  return SIGRTMAX;
#else
  return NSIG - 1;
#endif
}

// The signals that got the clean-up handler; only those are held back while files change.
sigset_t gInterruptSignals;

// What the handler runs before the process ends, given once, before any handler is installed.
void (*gCleanUp)() = nullptr;

void CleanUpAndDie(int signalNumber) {
  gCleanUp();
  // End by the same signal with its default action, as an interrupted program should, so
  // callers see why it stopped and a crash still leaves its core dump where that is set up.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// How many holds are alive, and the mask to go back to when the last one goes.
int gHolds = 0;
sigset_t gMaskBeforeHolds;
bool gPastNoReturn = false;

void HoldEndingSignals() {
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &gInterruptSignals, &previous);
  if (gHolds++ == 0) gMaskBeforeHolds = previous;
}

// A signal that came while held is delivered as the last hold goes: its handler runs then.
void ReleaseEndingSignals() {
  if (--gHolds == 0) sigprocmask(SIG_SETMASK, &gMaskBeforeHolds, nullptr);
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() { HoldEndingSignals(); }

EndingSignalsHeld::~EndingSignalsHeld() { ReleaseEndingSignals(); }

void EnterPointOfNoReturn() {
  if (gPastNoReturn) return;
  gPastNoReturn = true;
  HoldEndingSignals();
}

void LeavePointOfNoReturn() {
  if (!gPastNoReturn) return;
  gPastNoReturn = false;
  ReleaseEndingSignals();
}

void InstallEndingHandlers(void (*cleanUp)()) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  gCleanUp = cleanUp;
  // Only a signal that would end the process needs the clean-up: one the caller chose to
  // ignore (nohup, a shell's background job) stays ignored, and one that already has a
  // handler (a test harness's alarm, say) keeps it. Numbers the C library keeps for itself
  // refuse the question and are left alone.
  sigemptyset(&gInterruptSignals);
  for (int s = 1; s <= LastSignalNumber(); ++s) {
    struct sigaction old;
    if (LeavesTheProcessRunning(s) || sigaction(s, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) {
      sigaddset(&gInterruptSignals, s);
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = CleanUpAndDie;
  action.sa_mask = gInterruptSignals;
  for (int s = 1; s <= LastSignalNumber(); ++s) {
    if (sigismember(&gInterruptSignals, s) == 1) sigaction(s, &action, nullptr);
  }
}

namespace {

// A standard descriptor the caller left closed keeps its number taken, by /dev/null opened the
// other way round (written where it is read, read where it is written), so that each use still
// fails as on a closed descriptor (EBADF): left free, the number would go to the next file
// opened, and the messages meant for the console would be written into an output or the
// manifest. Where /dev/null cannot be opened, nothing is held.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held < 0 || held == fd) continue;  // the lowest free number: fd, as those below are open
    dup2(held, fd);
    close(held);
  }
}

}  // namespace

void PrepareProcess() {
  HoldClosedStandardDescriptors();
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

double MonotonicSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
