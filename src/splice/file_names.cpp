#include "splice/file_names.h"

#include "platform/files.h"
#include "splice/list_forms.h"

namespace {

constexpr char kWaveExtension[] = ".wav";
constexpr char kOutputSuffix[] = "_kt";  // what a run adds to the base name of its output
constexpr char kHiddenExtension[] = ".txt";

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Field recorders and cameras write ZOOM0001.WAV: where no file has the lower-case name, the
// upper-case extension is used, as a case-insensitive file system would find it.
std::string NameAsFound(const std::string& baseName, const std::string& lowerExtension) {
  const std::string lower = baseName + lowerExtension;
  const std::string upper = baseName + UpperAscii(lowerExtension);
  return !NameExists(lower) && NameExists(upper) ? upper : lower;
}

std::string DefaultCutListExtension() { return DefaultListForm().extensions[0]; }

}  // namespace

sRunNames NamesOfRun(const std::string& baseName, const std::string& argument,
                     const std::string& cutListOption, const std::string& outputOption) {
  sRunNames names;
  // A name the user typed and the system has is the one they mean, in whatever case its
  // extension is written (a file system that tells case apart has take.Wav and no take.wav).
  const bool argumentIsTheWave = argument.size() > baseName.size() &&
                                 UpperAscii(argument.substr(baseName.size())) ==
                                     UpperAscii(kWaveExtension) &&
                                 NameExists(argument);
  names.inputName = argumentIsTheWave ? argument : NameAsFound(baseName, kWaveExtension);
  names.cutListName =
      cutListOption.empty() ? NameAsFound(baseName, DefaultCutListExtension()) : cutListOption;
  names.outputName =
      outputOption.empty() ? baseName + kOutputSuffix + kWaveExtension : outputOption;
  return names;
}

bool InputBaseOfOutput(const std::string& outputBase, std::string& inputBase) {
  const std::size_t suffix = sizeof kOutputSuffix - 1;
  if (outputBase.size() < suffix ||
      outputBase.compare(outputBase.size() - suffix, suffix, kOutputSuffix) != 0) {
    return false;
  }
  inputBase = outputBase.substr(0, outputBase.size() - suffix);
  return true;
}

bool HasOwnCutList(const std::string& baseName) {
  const std::string extension = DefaultCutListExtension();
  return NameExists(baseName + extension) || NameExists(baseName + UpperAscii(extension));
}

std::string HiddenTextName(const std::string& cutListName) {
  return cutListName + kHiddenExtension;
}
