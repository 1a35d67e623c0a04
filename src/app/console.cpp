#include "app/console.h"

#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "splice/messages.h"

std::string BaseNameFromArgument(const std::string& argument) {
  const std::string::size_type dot = argument.rfind('.');
  return dot == std::string::npos ? argument : argument.substr(0, dot);
}

sRequest ReadRequest(const std::vector<std::string>& arguments) {
  sRequest request;
  if (arguments.empty()) return request;
  const std::string& first = arguments[0];
  if (first == "--help" || first == "-h") {
    request.kind = kRequestHelp;
  } else if (first == "--version") {
    request.kind = kRequestVersion;
  } else if (first != "--") {
    request.kind = kRequestSplice;
    request.fileName = first;
  } else if (arguments.size() > 1) {
    request.kind = kRequestSplice;
    request.fileName = arguments[1];
  }
  return request;
}

void PrintUsage() {
  for (const char* row : kUsageRows) PrintMessageLine(row);
}

void PrintVersion() { PrintMessageLine(std::string(kVersionLabel) + KUTSEL_VERSION); }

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
  std::exit(ExitCodeFor(kMsgKtlOpenFailed));
}

void EndRunsThatRunOutOfMemory() { std::set_new_handler(EndRunOutOfMemory); }
