// Why a system call failed, kept as a value so that the detail line can name the reason.
#pragma once

#include <string>

// The system's own number for a failure: errno on POSIX, GetLastError() on Windows; a code of 0
// means that no failure was reported.
struct sSystemError {
  long code = 0;
};

// The code of a name that opens but is no regular file (a FIFO, a device, a folder), which the
// tool turns away itself; the system has no number of its own for that.
constexpr long kNotRegularFile = -1;

// The code of an output whose temporary file another live run of the tool holds locked: that
// run is writing the same output, and this one must not touch it.
constexpr long kAnotherRunIsWriting = -2;

// The code of an output name that is a socket, which no output is written to: the system lets
// a rename replace one, and has no number of its own for refusing it.
constexpr long kIsASocket = -3;

// The calling thread's last error, read right after the call that failed.
sSystemError LastSystemError();

// The error a read that failed without a word from the system counts as (EIO, ERROR_READ_FAULT).
sSystemError ReadFailureError();

// The system's own text for the error (strerror, FormatMessageW) as UTF-8, without a line end;
// the tool's own codes above have texts of their own in the engine's message table.
std::string DescribeSystemError(sSystemError error);
