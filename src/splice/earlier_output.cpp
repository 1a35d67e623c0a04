#include "splice/earlier_output.h"

#include <algorithm>

#include "platform/terminal.h"
#include "platform/files.h"
#include "splice/messages.h"

namespace {

constexpr char kOutputSuffix[] = "_kt";  // what a run adds to the base name of its output

// The base name of the input whose output has this base name, if it is one by its form.
bool InputBaseOf(const std::string& baseName, std::string& inputBase) {
  const std::size_t suffix = sizeof kOutputSuffix - 1;
  if (baseName.size() < suffix ||
      baseName.compare(baseName.size() - suffix, suffix, kOutputSuffix) != 0) {
    return false;
  }
  inputBase = baseName.substr(0, baseName.size() - suffix);
  return true;
}

// A file of that form that has a cut list of its own is meant to be cut.
bool HasOwnCutList(const std::string& baseName) {
  return NameExists(baseName + ".ktl") || NameExists(baseName + ".KTL");
}

}  // namespace

std::vector<bool> FindEarlierOutputs(const std::vector<std::string>& baseNames) {
  std::vector<std::string> sorted = baseNames;
  std::sort(sorted.begin(), sorted.end());
  std::vector<bool> earlier(baseNames.size(), false);
  std::string inputBase;
  for (std::size_t i = 0; i < baseNames.size(); ++i) {
    earlier[i] = InputBaseOf(baseNames[i], inputBase) &&
                 std::binary_search(sorted.begin(), sorted.end(), inputBase) &&
                 !HasOwnCutList(baseNames[i]);
  }
  return earlier;
}

void ReportEarlierOutput(const std::string& fileName, Report& report) {
  report.Diagnostic(TextFromFileName(fileName) + ": " + kEarlierOutputPassedOver);
}
