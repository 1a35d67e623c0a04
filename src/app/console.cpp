#include "app/console.h"

#include <cstdlib>
#include <new>

#include "splice/messages.h"
#include "splice/platform.h"

std::string BaseNameFromArgument(const std::string& argument) {
  const std::string::size_type dot = argument.rfind('.');
  return dot == std::string::npos ? argument : argument.substr(0, dot);
}

void PrintUsage() {
  for (const char* row : kUsageRows) PrintMessageLine(row);
}

void WaitForEnter() {
  PrintMessageLine(kPromptText);
  ReadOneInputByte();
}

// Only the span list grows with the input, so memory runs out only on a cut list too long to
// hold: the run ends as one whose cut list cannot be taken in, with no temporary file left.
[[noreturn]] static void EndRunOutOfMemory() {
  static bool ending = false;
  if (!ending) {
    ending = true;
    RemovePendingTemporaryFile();
    PrintMessageLine(kMsgKtlOpenFailed);
    WaitForEnter();
  }
  std::exit(kOutOfMemoryStatus);
}

void EndRunsThatRunOutOfMemory() { std::set_new_handler(EndRunOutOfMemory); }
