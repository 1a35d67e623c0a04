#include "splice/file_names.h"

#include "platform/files.h"
#include "splice/digit_chars.h"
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

// The cut list a run of the form looks for beside the input.
std::string CutListOfForm(const std::string& baseName, const std::string& inputName,
                          const sListForm& form) {
  if (form.source == eListSource::kInput) return inputName;
  const std::string extension = form.extensions[0];
  if (extension[0] == '.') return NameAsFound(baseName, extension);
  std::string::size_type folder = baseName.size();
  while (folder > 0 && !IsPathSeparator(baseName[folder - 1])) --folder;
  return baseName.substr(0, folder) + extension;
}

}  // namespace

sRunNames NamesOfRun(const std::string& baseName, const std::string& argument,
                     const std::string& cutListOption, const std::string& outputOption,
                     const sListForm* listForm) {
  sRunNames names;
  // A name the user typed and the system has is the one they mean, in whatever case its
  // extension is written (a file system that tells case apart has take.Wav and no take.wav).
  const bool argumentIsTheWave = argument.size() > baseName.size() &&
                                 UpperAscii(argument.substr(baseName.size())) ==
                                     UpperAscii(kWaveExtension) &&
                                 NameExists(argument);
  names.inputName = argumentIsTheWave ? argument : NameAsFound(baseName, kWaveExtension);
  const sListForm& form = listForm != nullptr ? *listForm : DefaultListForm();
  // A form read from the input has no list of its own, whatever -c names.
  names.cutListName = cutListOption.empty() || form.source == eListSource::kInput
                          ? CutListOfForm(baseName, names.inputName, form)
                          : cutListOption;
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

// ---- A split's files ------------------------------------------------------------------------

namespace {

constexpr char kSplitNumberMark[] = "_kt_";  // between a split's stem and its files' numbers

// Windows refuses these in a name, and a path separator or a control character in a label would
// put the file elsewhere or make its name unreadable.
bool UnsafeInAName(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::string("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string LastPart(const std::string& path) {
  std::string::size_type start = path.size();
  while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.size() - LastPart(path).size());
}

std::string SplitStem(const std::string& baseName, const std::string& folder) {
  if (folder.empty()) return baseName;
  const bool separated = IsPathSeparator(folder.back());
  return folder + (separated ? "" : "/") + LastPart(baseName);
}

std::string SafeLabel(const std::string& label) {
  std::string safe = label;
  for (char& c : safe) {
    if (UnsafeInAName(static_cast<unsigned char>(c)) || IsPathSeparator(c)) c = '_';
  }
  if (safe.size() > kLongestLabelBytes) {
    std::size_t cut = kLongestLabelBytes;
    // A UTF-8 continuation byte at the cut would leave half a character before it.
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  const std::string::size_type first = safe.find_first_not_of(" .");
  if (first == std::string::npos) return "";
  const std::string::size_type last = safe.find_last_not_of(" .");
  return safe.substr(first, last - first + 1);
}

std::string SplitLockStem(const std::string& stem) { return stem + kOutputSuffix; }

int NumberWidth(std::size_t count) {
  int digits = 1;
  for (std::size_t rest = count; rest >= 10; rest /= 10) ++digits;
  return digits < 3 ? 3 : digits;
}

std::string SplitFileName(const std::string& stem, std::size_t number, int width,
                          const std::string& safeLabel) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  std::string name = stem + kSplitNumberMark + digits;
  if (!safeLabel.empty()) name += "_" + safeLabel;
  return name + kWaveExtension;
}

bool IsSplitFileName(const std::string& name, const std::string& stemPart) {
  const std::string head = stemPart + kSplitNumberMark;
  if (name.compare(0, head.size(), head) != 0 || !EndsWith(name, kWaveExtension)) return false;
  const std::size_t end = name.size() - (sizeof kWaveExtension - 1);
  std::size_t at = head.size();
  while (at < end && IsDecimalDigit(name[at])) ++at;
  if (at == head.size()) return false;
  return at == end || (name[at] == '_' && at < name.size());
}
