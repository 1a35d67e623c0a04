#include "splice/earlier_output.h"

#include <algorithm>

#include "platform/terminal.h"
#include "splice/file_names.h"
#include "splice/messages.h"

namespace {

// Whether the base name has the form of a file of the split of one of the sorted base names.
bool IsFileOfAGivenSplit(const std::string& baseName, const std::vector<std::string>& sorted) {
  const std::string mark = SplitLockStem("") + "_";
  const std::string file = baseName + ".wav";
  for (std::string::size_type at = baseName.find(mark); at != std::string::npos;
       at = baseName.find(mark, at + 1)) {
    const std::string inputBase = baseName.substr(0, at);
    if (IsSplitFileName(file, inputBase) &&
        std::binary_search(sorted.begin(), sorted.end(), inputBase)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<bool> FindEarlierOutputs(const std::vector<std::string>& baseNames, bool splitFiles) {
  std::vector<std::string> sorted = baseNames;
  std::sort(sorted.begin(), sorted.end());
  std::vector<bool> earlier(baseNames.size(), false);
  std::string inputBase;
  for (std::size_t i = 0; i < baseNames.size(); ++i) {
    const bool output = (InputBaseOfOutput(baseNames[i], inputBase) &&
                         std::binary_search(sorted.begin(), sorted.end(), inputBase)) ||
                        (splitFiles && IsFileOfAGivenSplit(baseNames[i], sorted));
    // A file of that form that has a cut list of its own is meant to be cut.
    earlier[i] = output && !HasOwnCutList(baseNames[i]);
  }
  return earlier;
}

void ReportEarlierOutput(const std::string& fileName, Report& report) {
  report.Diagnostic(TextFromFileName(fileName) + ": " + UiText(kUiEarlierOutputPassedOver));
}
