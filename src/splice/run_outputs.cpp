#include "splice/run_outputs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/terminal.h"
#include "splice/digit_chars.h"
#include "splice/earlier_output.h"
#include "splice/file_names.h"
#include "splice/messages.h"
#include "splice/output_stage.h"

namespace {

// The parts of a full path between its separators.
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (IsPathSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

// What goes before a name in the folder to (a full path) to reach it from the folder from: ".."
// for each part of from past those they share, then to's own; to as it stands where they share
// no root (two drives).
std::string RelativeFolder(const std::string& from, const std::string& to) {
  const std::vector<std::string> a = PartsOf(from);
  const std::vector<std::string> b = PartsOf(to);
  if (a.empty() || b.empty() || a.front() != b.front()) return to;
  std::size_t shared = 0;
  while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
  std::string prefix;
  for (std::size_t i = shared; i < a.size(); ++i) prefix += "../";
  for (std::size_t i = shared; i < b.size(); ++i) prefix += b[i] + "/";
  return prefix;
}

// The input's split writes its files under this stem, in this folder as a full path.
struct sSplitOf {
  std::string stemPart;
  std::string folder;
  std::size_t input;
};

// Two splits in one folder could give one name: the same stem, or one stem that is another's
// + "_kt_" and a number, whose labelled files may carry the longer one's names.
bool SplitsMayShareNames(const std::string& shorter, const std::string& longer) {
  if (shorter == longer) return true;
  const std::string head = SplitLockStem(shorter) + "_";
  return longer.size() > head.size() && longer.compare(0, head.size(), head) == 0 &&
         IsDecimalDigit(longer[head.size()]);
}

// What one input's run reads and writes, looked at once: the entries its names lead to (none
// where a name cannot be looked at: its own run says why) and their full paths.
struct sRunFiles {
  std::string inputName;
  std::string outputName;
  std::optional<sOutputEntry> inputEntry;
  std::optional<sOutputEntry> outputEntry;  // none also for standard output and a stream
};

template <typename NamesOf>
std::vector<sRunFiles> LookAtRunFiles(const std::vector<std::size_t>& inputs, NamesOf namesOf) {
  std::vector<sRunFiles> runs;
  for (std::size_t i : inputs) {
    const sRunNames names = namesOf(i);
    sRunFiles run;
    run.inputName = names.inputName;
    run.outputName = names.outputName;
    sOutputEntry entry;
    sSystemError ignored;
    if (LookAtOutputName(names.inputName, entry, ignored)) run.inputEntry = entry;
    if (names.outputName != "-" && LookAtOutputName(names.outputName, entry, ignored) &&
        entry.kind != eOutputEntry::kStream) {
      run.outputEntry = entry;
    }
    runs.push_back(run);
  }
  return runs;
}

// The refusal of an output that is the input other.
sFailure OutputIsAnotherInput(const std::string& outputName, const std::string& other) {
  sFailure refused(kMsgOutputOpenFailed, outputName, {});
  refused.detail = UiText(kUiSameFileAsInput) + TextFromFileName(other) + UiText(kUiSameFileClose);
  return refused;
}

// One input's output must not be another input of the run, whatever name reaches it: its run
// would replace a file that a later run reads, or that an earlier one read and the user keeps,
// and both would report success. Told by the entry each name leads to (a link's own), as the
// output replaces that entry, or by the file an input's link leads to, which another input
// would then read anew; and by the full path for an input that no file has yet (an earlier run
// would make it). The output of an input's own file is its run's to refuse.
StageResult RefuseOutputsThatAreInputs(const std::vector<sRunFiles>& runs) {
  // The entries of the inputs' names and of their links' files, by identity, and the full paths
  // of those that no file has yet, both sorted: each output is looked up in them.
  std::vector<std::pair<sFileIdentity, std::size_t>> entries;
  std::vector<std::pair<std::string, std::size_t>> missing;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!runs[r].inputEntry) continue;
    const sOutputEntry& entry = *runs[r].inputEntry;
    if (entry.identity.known) entries.push_back({entry.identity, r});
    if (entry.target.known && !SameFile(entry.target, entry.identity)) {
      entries.push_back({entry.target, r});
    }
    if (entry.kind == eOutputEntry::kNone) missing.push_back({FullPathOf(runs[r].inputName), r});
  }
  std::sort(missing.begin(), missing.end());
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return IdentityBefore(a.first, b.first); });
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!runs[r].outputEntry) continue;
    const sOutputEntry& entry = *runs[r].outputEntry;
    const std::string& output = runs[r].outputName;
    if (entry.kind == eOutputEntry::kNone && !missing.empty()) {
      const std::string path = FullPathOf(output);
      const auto found = std::lower_bound(missing.begin(), missing.end(), std::make_pair(path, std::size_t{0}));
      for (auto at = found; at != missing.end() && at->first == path; ++at) {
        if (at->second != r) return OutputIsAnotherInput(output, runs[at->second].inputName);
      }
    }
    if (!entry.identity.known) continue;
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), entry.identity,
        [](const auto& element, const sFileIdentity& wanted) { return IdentityBefore(element.first, wanted); });
    for (auto at = found; at != entries.end() && SameFile(at->first, entry.identity); ++at) {
      if (at->second != r) return OutputIsAnotherInput(output, runs[at->second].inputName);
    }
  }
  return std::nullopt;
}

// Whether two runs read one file (the same input given twice), which gives the same output
// twice and loses nothing.
bool ReadTheSameFile(const sRunFiles& a, const sRunFiles& b) {
  return a.inputEntry && b.inputEntry && SameFile(a.inputEntry->target, b.inputEntry->target);
}

// Two inputs' outputs must not be one file (b.wav and b.WAV both give b_kt.wav): the later run
// would replace the earlier one's output, and both would report success. Told by identity where
// the output is there already, else by its full path; the same input given twice is let be.
StageResult RefuseOutputsOfTwoInputsInOneFile(const std::vector<sRunFiles>& runs) {
  struct sOutputOf {
    bool byPath;             // no file has the output's name yet
    sFileIdentity identity;  // else the file that has it
    std::string path;
    std::size_t run;
    bool OneFileWith(const sOutputOf& other) const {
      return byPath ? other.byPath && path == other.path : SameFile(identity, other.identity);
    }
  };
  std::vector<sOutputOf> outputs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!runs[r].outputEntry) continue;
    const sFileIdentity& id = runs[r].outputEntry->identity;
    outputs.push_back({!id.known, id, id.known ? std::string() : FullPathOf(runs[r].outputName), r});
  }
  // One file's outputs side by side, each group in run order.
  std::sort(outputs.begin(), outputs.end(), [](const sOutputOf& a, const sOutputOf& b) {
    return std::tie(a.byPath, a.identity.volume, a.identity.fileHigh, a.identity.fileLow, a.path,
                    a.run) < std::tie(b.byPath, b.identity.volume, b.identity.fileHigh,
                                      b.identity.fileLow, b.path, b.run);
  });
  // The later run of the earliest pair of different inputs: a run that reads another file than
  // its group's first run, or than any run between, reads another file than the first.
  std::size_t later = runs.size();
  std::size_t first = 0;
  for (std::size_t k = 1; k < outputs.size(); ++k) {
    if (!outputs[k].OneFileWith(outputs[first])) {
      first = k;
    } else if (!ReadTheSameFile(runs[outputs[first].run], runs[outputs[k].run])) {
      later = std::min(later, outputs[k].run);
    }
  }
  if (later == runs.size()) return std::nullopt;
  sFailure refused(kMsgOutputOpenFailed, runs[later].outputName, {});
  refused.detail = UiText(kUiSameAsAnotherOutput);
  return refused;
}

}  // namespace

RunOutputs::RunOutputs(const sRunOptions& options)
    : options_(options),
      form_(ManifestFormOfName(options.manifestName)),
      timeReferences_(options.keepMetadata) {}

StageResult RunOutputs::Prepare(const std::vector<std::string>& fileNames,
                                const std::vector<std::string>& baseNames) {
  const auto namesOf = [&](std::size_t i) {
    return NamesOfRun(baseNames[i], fileNames[i], options_.cutListName, options_.outputName,
                      options_.listForm);
  };
  const std::vector<bool> earlier = FindEarlierOutputs(baseNames, options_.split);
  std::vector<std::size_t> inputs;
  for (std::size_t i = 0; i < baseNames.size(); ++i) {
    if (!earlier[i]) inputs.push_back(i);
  }
  inputsToRun_ = inputs.size();
  if (!options_.split && inputs.size() > 1) {
    const std::vector<sRunFiles> runs = LookAtRunFiles(inputs, namesOf);
    if (StageResult refused = RefuseOutputsThatAreInputs(runs)) return refused;
    if (StageResult refused = RefuseOutputsOfTwoInputsInOneFile(runs)) return refused;
  }
  if (options_.split && !options_.outputName.empty()) {
    sSystemError error;
    if (!IsFolder(options_.outputName, error)) {
      return sFailure(kMsgOutputOpenFailed, options_.outputName, error);
    }
  }
  if (options_.split) {
    std::vector<sSplitOf> splits;
    for (std::size_t i : inputs) {
      const std::string stem = SplitStem(baseNames[i], options_.outputName);
      splits.push_back({LastPart(stem), FolderOf(FullPathOf(stem)), i});
    }
    std::sort(splits.begin(), splits.end(), [](const sSplitOf& a, const sSplitOf& b) {
      return a.stemPart != b.stemPart ? a.stemPart < b.stemPart : a.input < b.input;
    });
    for (std::size_t a = 0; a < splits.size(); ++a) {
      // Every stem that begins with this one follows it in the order.
      for (std::size_t b = a + 1; b < splits.size() &&
                                  splits[b].stemPart.compare(0, splits[a].stemPart.size(),
                                                             splits[a].stemPart) == 0;
           ++b) {
        if (splits[a].folder != splits[b].folder ||
            !SplitsMayShareNames(splits[a].stemPart, splits[b].stemPart)) {
          continue;
        }
        const std::size_t first = std::min(splits[a].input, splits[b].input);
        const std::size_t second = std::max(splits[a].input, splits[b].input);
        const sRunNames other = namesOf(first);
        sFailure refused(kMsgOutputOpenFailed, namesOf(second).inputName, {});
        refused.detail = UiText(kUiClashOpen) + TextFromFileName(other.inputName) +
                         UiText(kUiClashClose);
        return refused;
      }
    }
  }
  if (!WritesManifest()) return std::nullopt;
  const std::string& manifest = options_.manifestName;
  const bool toStandardOutput = manifest == "-";
  bool intoDevice = false;
  if (!toStandardOutput) {
    // A device or FIFO at the name is written into as the output's is, never renamed over: as
    // root a rename would put a regular file in the place of /dev/null.
    sOutputEntry entry;
    sSystemError why;
    if (!LookAtOutputName(manifest, entry, why)) return sFailure(kMsgOutputOpenFailed, manifest, why);
    if (entry.kind == eOutputEntry::kSocket) {
      return sFailure(kMsgOutputOpenFailed, manifest, {kIsASocket});
    }
    intoDevice = entry.kind == eOutputEntry::kStream;
    if (!intoDevice && !NameCanBeReplaced(manifest, entry.kind == eOutputEntry::kDirectory, why)) {
      return sFailure(kMsgOutputOpenFailed, manifest, why);
    }
    // The names alone, where nothing has them yet (the files, told by identity, are each
    // input's to look at): the manifest must not be named as an input, an output or a file of
    // a split.
    const std::string manifestPart = LastPart(manifest);
    const std::string manifestPath = FullPathOf(manifest);
    for (std::size_t i : inputs) {
      const sRunNames names = namesOf(i);
      const std::string stem = SplitStem(baseNames[i], options_.outputName);
      eUiText clash = kUiTextCount;
      if (manifestPath == FullPathOf(names.inputName)) {
        clash = kUiSameFileAsInput;
      } else if (!options_.split && names.outputName != "-" &&
                 manifestPath == FullPathOf(names.outputName)) {
        clash = kUiSameAsAnotherOutput;
      } else if (options_.split && IsSplitFileName(manifestPart, LastPart(stem)) &&
                 FolderOf(manifestPath) == FolderOf(FullPathOf(stem))) {
        clash = kUiSameAsAnotherOutput;
      }
      if (clash == kUiTextCount) continue;
      sFailure refused(kMsgOutputOpenFailed, manifest, {});
      refused.detail = clash == kUiSameFileAsInput
                           ? UiText(kUiSameFileAsInput) + TextFromFileName(names.inputName) +
                                 UiText(kUiSameFileClose)
                           : UiText(kUiSameAsAnotherOutput);
      return refused;
    }
    manifestThere_ = options_.noClobber && !intoDevice && NameExists(manifest);
  }
  manifestFolder_ = FolderOf(FullPathOf(toStandardOutput ? std::string("manifest") : manifest));
  if (options_.dryRun || manifestThere_) return std::nullopt;
  if (toStandardOutput) {
    stream_ = stdout;
  } else if (intoDevice) {
    sSystemError error;
    device_ = OpenStreamForWriting(manifest, error);
    if (!device_) return sFailure(kMsgOutputOpenFailed, manifest, error);
    stream_ = device_.get();
  } else {
    if (!BeginReplacement(manifest, manifest_)) {
      return sFailure(kMsgOutputOpenFailed, manifest_.failedName, manifest_.error);
    }
    stream_ = manifest_.stream.get();
  }
  const std::string opening = ManifestOpening(form_, timeReferences_);
  if (!opening.empty() && std::fwrite(opening.data(), 1, opening.size(), stream_) != opening.size()) {
    writeError_ = LastSystemError();
  }
  return std::nullopt;
}

std::string RunOutputs::EntryName(const std::string& outputName) {
  if (outputName == "-") return outputName;
  const std::string folder = FolderOf(outputName);
  if (lastPrefix_.empty() || folder != lastOutputFolder_) {
    lastOutputFolder_ = folder;
    const std::string full = FullPathOf(outputName);
    lastPrefix_ = full.empty() ? folder : RelativeFolder(manifestFolder_, FolderOf(full));
    // Never empty once worked out, so that the next name knows it was.
    if (lastPrefix_.empty()) lastPrefix_ = "./";
  }
  return (lastPrefix_ == "./" ? "" : lastPrefix_) + LastPart(outputName);
}

void RunOutputs::Add(const sManifestEntry& entry, const sManifestScale& scale) {
  if (stream_ == nullptr) return;
  const std::string line = ManifestLine(form_, entry, scale, timeReferences_);
  ++entries_;
  if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size() && writeError_.code == 0) {
    writeError_ = LastSystemError();
  }
}

StageResult RunOutputs::Finish() {
  if (stream_ == nullptr) return std::nullopt;
  if (stream_ == stdout) {
    stream_ = nullptr;
    if (writeError_.code == 0 && std::fflush(stdout) != 0) writeError_ = LastSystemError();
    if (writeError_.code != 0) {
      return sFailure(kMsgOutputWriteFailed, UiText(kUiStandardOutput), writeError_);
    }
    return std::nullopt;
  }
  stream_ = nullptr;
  if (device_) {
    if (!CloseFileStream(device_) && writeError_.code == 0) writeError_ = LastSystemError();
    if (writeError_.code != 0) {
      return sFailure(kMsgOutputWriteFailed, options_.manifestName, writeError_);
    }
    return std::nullopt;
  }
  if (inputsWritten_ == 0 || writeError_.code != 0) {
    AbandonReplacement(manifest_);
    if (writeError_.code != 0) {
      return sFailure(kMsgOutputWriteFailed, options_.manifestName, writeError_);
    }
    return std::nullopt;
  }
  return CommitResult(CommitReplacement(manifest_), manifest_);
}
