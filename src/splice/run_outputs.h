// What a run writes beyond each input's own outputs, and the checks that look at every input at
// once: the manifest (one a run, written last), the folder -o names for --split, and the names
// two inputs' splits would share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/replace.h"
#include "splice/manifest.h"
#include "splice/report.h"
#include "splice/run_options.h"

class RunOutputs {
 public:
  explicit RunOutputs(const sRunOptions& options);
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // The checks made before any input is read, by the run and the dry run alike, over the inputs
  // given (their file names as given and their base names, in order; earlier outputs among
  // them, which the run passes over, left out): with --split, -o must name a folder, and two inputs whose splits could give the
  // same name (the same stem in the same folder, or one stem that is another's + "_kt_" and a
  // digit) are refused; the manifest must be a name a file can have and none of the run's
  // inputs, cut lists or outputs. A real run then begins the manifest (a temporary file beside
  // it, locked, as an output's), unless --no-clobber finds it there. Returns the message that
  // refuses the run, else none.
  StageResult Prepare(const std::vector<std::string>& fileNames,
                      const std::vector<std::string>& baseNames);

  // Whether the run writes a manifest, and its name as given ("-": standard output).
  bool WritesManifest() const { return !options_.manifestName.empty(); }
  const std::string& ManifestName() const { return options_.manifestName; }

  // Counts an input's run as it starts.
  void StartInput() { ++inputsStarted_; }

  // Whether the run now going is the last and a manifest follows it: a signal held since its
  // outputs' rename then waits for the manifest's commit too (Finish), so that the new outputs
  // never stand under the manifest of the run before.
  bool ManifestFollowsThisRun() const {
    return stream_ != nullptr && inputsStarted_ == inputsToRun_;
  }

  // With --no-clobber: the manifest is there already, so no input is written.
  bool ManifestIsThere() const { return manifestThere_; }

  // The name an entry gives the output called outputName: relative to the manifest's folder,
  // with '/' between folders; "-" for standard output.
  std::string EntryName(const std::string& outputName);

  // Whether entries carry a time_reference field (written with -k only, from a bext chunk).
  bool WritesTimeReferences() const { return timeReferences_; }

  // Adds an entry, once its input's outputs all stand under their names.
  void Add(const sManifestEntry& entry, const sManifestScale& scale);

  // Tells that an input's outputs stand under their names, whether or not they hold a piece
  // (an output without audio): the earlier manifest no longer describes them.
  void Wrote() { ++inputsWritten_; }

  // Ends the run: where any input wrote an output, the manifest is forced to the disk and
  // renamed onto its name after every output of the run, its folder synced; where none did, an
  // earlier manifest is left as it is, still describing the files it names. Returns the failure
  // that kept it from its name, else none.
  StageResult Finish();

 private:
  const sRunOptions& options_;
  eManifestForm form_;
  bool manifestThere_ = false;
  bool timeReferences_ = false;
  std::string manifestFolder_;  // the manifest's folder as a full path, with its separator
  std::string lastOutputFolder_;  // EntryName's last folder, and what it put before its names
  std::string lastPrefix_;
  sReplacement manifest_;
  FileStream device_;  // the device or FIFO at the manifest's name, written into, never replaced
  std::FILE* stream_ = nullptr;  // where entries go: the manifest's temporary file, the device
                                 // or stdout
  std::int64_t entries_ = 0;
  std::int64_t inputsWritten_ = 0;
  std::size_t inputsToRun_ = 0;  // the inputs Prepare found, earlier outputs passed over
  std::size_t inputsStarted_ = 0;
  sSystemError writeError_;  // the first write that failed, where one did
};
