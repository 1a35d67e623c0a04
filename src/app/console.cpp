/*
 * Turns the argument list into a request, prints the usage, help and version texts, and runs a job
 * once per file name. Only the first argument is tested as an option, apart from a "--" right
 * after the dry-run one. Separately, a handler for failed allocations can be installed; it shares
 * one flag with its installer and ends the process itself.
 */
#include "app/console.h"

#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "splice/messages.h"

std::string BaseNameFromArgument(const std::string& argument) {
  std::string::size_type nameStart = argument.size();
  while (nameStart > 0 && !IsPathSeparator(argument[nameStart - 1])) --nameStart;
  const std::string::size_type dot = argument.rfind('.');
  // A dot before nameStart belongs to a folder: "my.dir/song" has its dot at 2 and its name at 7,
  // so it stays whole, while "my.dir/song.wav" loses ".wav".
  return dot == std::string::npos || dot < nameStart ? argument : argument.substr(0, dot);
}

static bool IsHelpOption(const std::string& argument) {
  return argument == "--help" || argument == "-h";
}

static bool IsDryRunOption(const std::string& argument) {
  return argument == "--dry-run" || argument == "-n";
}

sRequest ReadRequest(const std::vector<std::string>& arguments) {
  sRequest request;
  if (arguments.empty()) return request;
  const std::string& first = arguments[0];
  if (IsHelpOption(first)) {
    request.kind = kRequestHelp;
    return request;
  }
  if (first == "--version") {
    request.kind = kRequestVersion;
    return request;
  }
  std::size_t firstFile = 0;
  request.kind = kRequestSplice;
  if (IsDryRunOption(first)) {
    request.kind = kRequestDryRun;
    // The size test keeps a lone "-n" from reading past the end. "-n -- -a.wav" gives 2, leaving
    // "-a.wav" as a file name.
    firstFile = arguments.size() > 1 && arguments[1] == "--" ? 2 : 1;
  } else if (first == "--") {
    firstFile = 1;
  }
  request.fileNames.assign(arguments.begin() + static_cast<std::ptrdiff_t>(firstFile),
                           arguments.end());
  if (request.fileNames.empty()) {
    request.kind = request.kind == kRequestDryRun ? kRequestHelp : kRequestUsage;
  }
  return request;
}

void PrintUsage() {
  for (const char* row : kUsageRows) PrintMessageLine(row);
}

void PrintHelp() {
  PrintUsage();
  for (const char* row : kOptionRows) PrintMessageLine(row);
}

void PrintVersion() { PrintMessageLine(std::string(kVersionLabel) + KUTSEL_VERSION); }

// How bad a run's code is: a dry run's 3 (something to look at) is better than any failure.
static int Severity(int code) { return code == kResultNoted ? 1 : code == 0 ? 0 : code + 1; }

int RunEachFile(const std::vector<std::string>& fileNames,
                const std::function<int(std::string)>& runOne) {
  int worst = 0;
  for (const std::string& fileName : fileNames) {
    if (fileNames.size() > 1) {
      PrintMessageLine(std::string(kFileLineLabel) + FileNameForMessage(fileName));
    }
    const int code = runOne(BaseNameFromArgument(fileName));
    // Compares ranks, not codes: runs ending 3, 1, 0 return 1. On a tie the earlier code stays.
    if (Severity(code) > Severity(worst)) worst = code;
  }
  return worst;
}

void WaitForEnter() {
  PrintMessageLine(kPromptText);
  ReadOneInputByte();
}

static bool waitAfterOutOfMemory = true;

// Only the span list grows with the input, so memory runs out only on a cut list too long to
// hold: the run ends as one whose cut list cannot be taken in, with no temporary file left.
[[noreturn]] static void EndRunOutOfMemory() {
  static bool ending = false;
  // Printing may allocate and fail again, re-entering here; the second entry goes straight to the
  // exit.
  if (!ending) {
    ending = true;
    RemovePendingTemporaryFile();
    PrintMessageLine(kMsgKtlOpenFailed);
    if (waitAfterOutOfMemory) WaitForEnter();
  }
  // The handler must not return, or operator new would retry forever. Exiting skips the
  // destructors of locals, hence the explicit removal above.
  std::exit(ExitCodeFor(kMsgKtlOpenFailed));
}

void EndRunsThatRunOutOfMemory(bool waitAtTheEnd) {
  waitAfterOutOfMemory = waitAtTheEnd;
  std::set_new_handler(EndRunOutOfMemory);
}
