#include "app/console.h"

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
