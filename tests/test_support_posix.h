// Test helpers only the POSIX tests use: the limits of a child the test forks itself, and the
// bounded wait for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "test_support.h"

// In a forked child, before it execs: puts it in a process group of its own, so that a child that
// runs too long is killed with everything it started, and applies the limits (RLIMIT_FSIZE, and
// RLIMIT_CPU with SIGKILL a few seconds after SIGXCPU). A limit is only ever lowered.
void LimitThisChild(const sChildLimits& limits);

// Waits for a child that LimitThisChild set up, for at most limits.seconds; then kills its
// process group, reaps it and fails the test, naming what ran. Returns the status as waitpid
// gives it.
int WaitForChild(pid_t child, const sChildLimits& limits, const std::string& what);

// Runs the shell command onTheDisk in folder with a fresh 32 MiB ext4 image (made with the
// mkfs.ext4 options given, if any) mounted at disk/, whose journal commits on its own only every
// 300 s; copies the image the moment the command has ended, which holds only what the kernel had
// written to the device, as a power cut leaves it; mounts the copy read-write at copy/ (the
// journal replayed first, as after a restart) and runs afterwards there. Returns the shell's
// status: 77 where no loop device could be mounted, or the kernel does not mount such an image.
int RunBeforeAPowerCut(const std::string& folder, const std::string& onTheDisk,
                       const std::string& afterwards, const std::string& mkfsOptions = "");

// Polls until the condition holds, for at most 30 s.
template <typename Condition>
bool Eventually(Condition holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
