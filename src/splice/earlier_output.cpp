#include "splice/earlier_output.h"

#include <algorithm>

#include "platform/terminal.h"
#include "splice/file_names.h"
#include "splice/messages.h"

std::vector<bool> FindEarlierOutputs(const std::vector<std::string>& baseNames) {
  std::vector<std::string> sorted = baseNames;
  std::sort(sorted.begin(), sorted.end());
  std::vector<bool> earlier(baseNames.size(), false);
  std::string inputBase;
  for (std::size_t i = 0; i < baseNames.size(); ++i) {
    // A file of that form that has a cut list of its own is meant to be cut.
    earlier[i] = InputBaseOfOutput(baseNames[i], inputBase) &&
                 std::binary_search(sorted.begin(), sorted.end(), inputBase) &&
                 !HasOwnCutList(baseNames[i]);
  }
  return earlier;
}

void ReportEarlierOutput(const std::string& fileName, Report& report) {
  report.Diagnostic(TextFromFileName(fileName) + ": " + UiText(kUiEarlierOutputPassedOver));
}
