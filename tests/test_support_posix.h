// Test helpers only the POSIX tests use: the limits of a child the test forks itself, and the
// bounded wait for it.
#pragma once

#include <sys/types.h>

#include <string>

#include "test_support.h"

// In a forked child, before it execs: puts it in a process group of its own, so that a child that
// runs too long is killed with everything it started, and applies the limits (RLIMIT_FSIZE, and
// RLIMIT_CPU with SIGKILL a few seconds after SIGXCPU). A limit is only ever lowered.
void LimitThisChild(const sChildLimits& limits);

// Waits for a child that LimitThisChild set up, for at most limits.seconds; then kills its
// process group, reaps it and fails the test, naming what ran. Returns the status as waitpid
// gives it.
int WaitForChild(pid_t child, const sChildLimits& limits, const std::string& what);
