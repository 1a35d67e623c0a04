// The console side of the tool: what the user typed, the usage text and the final wait.
#pragma once

#include <string>

// The argument without its last '.' and what follows; the whole argument when it has none.
// The search covers directory parts too, exactly as the argument was given.
std::string BaseNameFromArgument(const std::string& argument);

// Prints the fifteen usage rows.
void PrintUsage();

// Prints "Press Enter Key." and reads one character; returns at once at the end of input.
void WaitForEnter();

// Exit status of a run that ran out of memory: a file problem, like any cut list it cannot read.
constexpr int kOutOfMemoryStatus = 1;

// From now on an allocation that fails ends the process with the cut-list message, the final
// prompt and kOutOfMemoryStatus instead of an exception, removing any temporary output first.
void EndRunsThatRunOutOfMemory();
