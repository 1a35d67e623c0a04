// The console side of the tool: what the user typed, the usage text and the final wait.
#pragma once

#include <string>
#include <vector>

// What the command line asks for.
enum eRequest { kRequestUsage, kRequestHelp, kRequestVersion, kRequestSplice };

struct sRequest {
  eRequest kind = kRequestUsage;
  std::string fileName;  // the file argument of a splice run
};

// Reads the first argument: "--help" or "-h" and "--version" are the options; "--" makes the
// argument after it the file name; anything else, a leading '-' included, is the file name.
// No argument, or "--" alone, asks for the usage text and the final wait.
sRequest ReadRequest(const std::vector<std::string>& arguments);

// The argument without its last '.' and what follows; the whole argument when it has none.
// The search covers directory parts too, exactly as the argument was given.
std::string BaseNameFromArgument(const std::string& argument);

// Prints the fifteen usage rows.
void PrintUsage();

// Prints "kutsel " and the version the build was made as.
void PrintVersion();

// Prints "Press Enter Key." and reads one character; returns at once at the end of input.
void WaitForEnter();

// From now on an allocation that fails ends the process with the cut-list message, the final
// prompt and that message's exit code instead of an exception, removing any temporary output
// first: only the span list grows with the input, so it is the cut list that cannot be taken in.
void EndRunsThatRunOutOfMemory();
