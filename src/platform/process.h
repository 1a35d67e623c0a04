// The process as the system runs it: start-up, the command line's arguments, the signals (on
// Windows, console events) that would end it, and a clock. process_posix.cpp and
// process_win32.cpp each implement all of it.
#pragma once

#include <string>
#include <vector>

// Called once at the start: a closed standard output and a file-size limit must show up as
// failed writes that the tool handles, not as signals that end the process, and a standard
// descriptor left closed must not be the number the next file opened gets (POSIX).
void PrepareProcess();

// The command line's arguments after the program name, as file-name byte strings.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// From now on every signal that would end the process (POSIX: each whose default action ends
// it and that the caller left at its default; Windows: Ctrl+C and the other console events)
// first runs cleanUp, which may use only what is safe there (POSIX: async-signal-safe calls;
// Windows: it runs on the console event's own thread). Installed once: a later call changes
// nothing.
void InstallEndingHandlers(void (*cleanUp)());

// While one lives, the ending signals are held back and arrive when the last one goes; nested
// holds are fine. Windows delivers console events on a thread of their own, which the
// replacements' own lock keeps out, so there this does nothing.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// The point of no return of a run: from just before the rename that puts its output under the
// name until the run has said how it ended. A signal that would end the process is held back
// meanwhile (POSIX: one more hold, nesting with EndingSignalsHeld; Windows: the console event's
// handler waits for the end, at most ten seconds), so that it ends the process only after the
// message, never as an interrupted run with the new output already in place. Entering again
// while in it changes nothing; leaving when not in it does nothing.
void EnterPointOfNoReturn();
void LeavePointOfNoReturn();

// Seconds from some fixed point in the past, never going back; for rates and redraw pacing.
double MonotonicSeconds();
