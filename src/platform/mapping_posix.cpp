// The POSIX side of the file's view: mmap, and SIGBUS caught around the copies out of it.
#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/mapping.h"

namespace {

// Where a copy that touched a page past the end of a file that shrank goes on: the fault's
// handler jumps back there. The jump leaves the copy, nothing else, so no state of the tool is
// half changed by it.
sigjmp_buf gCopyFault;
volatile sig_atomic_t gCopying = 0;
struct sigaction gEarlierBusHandler;
int gViews = 0;

// A fault inside a copy is the file's end having moved: the copy is given up. Any other is
// handled as it would have been without the views: the ending signals' clean-up, or the
// default action.
void OnBusError(int signalNumber, siginfo_t* info, void* context) {
  if (gCopying) {
    gCopying = 0;
    siglongjmp(gCopyFault, 1);
  }
  if ((gEarlierBusHandler.sa_flags & SA_SIGINFO) != 0 && gEarlierBusHandler.sa_sigaction != nullptr) {
    gEarlierBusHandler.sa_sigaction(signalNumber, info, context);
    return;
  }
  if (gEarlierBusHandler.sa_handler != SIG_DFL && gEarlierBusHandler.sa_handler != SIG_IGN) {
    gEarlierBusHandler.sa_handler(signalNumber);
    return;
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// SIGBUS is caught while a view exists; the handler that was there before comes back with the
// last view. Not deferred, so that the jump out of the handler leaves SIGBUS unblocked with no
// call to restore the mask on every copy.
bool CatchBusErrors() {
  if (gViews++ > 0) return true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &gEarlierBusHandler) == 0) return true;
  --gViews;
  return false;
}

void StopCatchingBusErrors() {
  if (--gViews == 0) sigaction(SIGBUS, &gEarlierBusHandler, nullptr);
}

}  // namespace

bool MapFileView(std::FILE* stream, std::int64_t offset, std::int64_t count, sFileView& view) {
  view = sFileView();
  const long page = sysconf(_SC_PAGESIZE);
  if (count <= 0 || offset < 0 || page <= 0) return false;
  const std::int64_t start = offset - offset % page;
  const std::int64_t length = count + (offset - start);
  if (static_cast<std::uint64_t>(length) > SIZE_MAX / 2) return false;
  if (!CatchBusErrors()) return false;
  void* mapped = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED,
                      fileno(stream), static_cast<off_t>(start));
  if (mapped == MAP_FAILED) {
    StopCatchingBusErrors();
    return false;
  }
  view.mapped = mapped;
  view.mappedBytes = static_cast<std::size_t>(length);
  view.bytes = static_cast<const unsigned char*>(mapped) + (offset - start);
  view.offset = offset;
  view.count = count;
  return true;
}

void UnmapFileView(sFileView& view) {
  if (view.mapped == nullptr) return;
  munmap(view.mapped, view.mappedBytes);
  StopCatchingBusErrors();
  view = sFileView();
}

bool CopyFromView(const sFileView& view, std::int64_t offset, unsigned char* out,
                  std::size_t count, sSystemError& error) {
  if (sigsetjmp(gCopyFault, 0) != 0) {
    error = {EIO};
    return false;
  }
  gCopying = 1;
  std::memcpy(out, view.bytes + (offset - view.offset), count);
  gCopying = 0;
  return true;
}
