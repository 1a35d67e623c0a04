// Test helpers only the Windows tests use: UTF-16 text and starting the program with a wide
// command line.
#pragma once

#include <string>

#include "test_support.h"

// UTF-8 text as UTF-16; throws on bytes that are not UTF-8.
std::wstring Wide(const std::string& utf8);

// UTF-16 text in a code page (CP_UTF8, 932, ...); throws when a character has no form there.
std::string Narrow(const std::wstring& text, unsigned codePage);

// Starts the built kutsel in directory with this command-line text after the program's name,
// standard input from NUL and standard output (and error, with ".err" added) into outputName
// there; returns the process handle, or null when it cannot start.
void* StartKutselWide(const std::string& directory, const std::wstring& arguments,
                      unsigned long creationFlags, const std::string& outputName);

// Waits for a kutsel started in directory to end and returns its exit code; -1 for a null
// handle, and for a run ended because it ran past the time limit or a file directly in directory
// grew past the size limit, which also fails the test.
int WaitForKutsel(void* process, const std::string& directory,
                  const sChildLimits& limits = sChildLimits());

// Runs the built kutsel in directory with this command-line text after the program's name,
// standard input from NUL, and the given CreateProcessW flags, within the limits.
sRunResult RunKutselWide(const std::string& directory, const std::wstring& arguments,
                         unsigned long creationFlags, const sChildLimits& limits = sChildLimits());
