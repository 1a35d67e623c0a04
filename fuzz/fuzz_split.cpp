// Fuzzes a split, an inverted list and the manifest: the first byte chooses the options (bit 0
// --split, bit 1 --invert, bit 2 --frames=truncate, bit 3 a manifest, bit 4 its CSV form), the
// rest up to the first "KTLCUT" is the .wav file, what follows the cut list. Whatever the run
// ends with, no temporary file and no lock is left; a failed run writes no file of a split and
// no manifest. Lists whose spans would write more than a few MiB are skipped to keep the fuzzer
// fast.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "splice/cut_list.h"
#include "splice/run_outputs.h"
#include "splice/saturating.h"
#include "splice/span_rule.h"
#include "splice/splice_job.h"
#include "splice/wave_header.h"

namespace {

constexpr std::int64_t kMaxOutputBytes = 4 << 20;
constexpr std::size_t kMaxRecords = 2000;
std::string gFolder;
std::string gBase;

bool EndsWith(const std::string& name, const char* end) {
  const std::size_t size = std::strlen(end);
  return name.size() >= size && name.compare(name.size() - size, size, end) == 0;
}

// Removes every file but the input and its list; counts those of a split and the others the run
// should never leave.
struct sLeft {
  int splitFiles = 0;
  int strays = 0;  // temporary files, locks
  bool manifest = false;
};

sLeft Look(bool remove) {
  sLeft left;
  DIR* dir = opendir(gFolder.c_str());
  if (dir == nullptr) std::abort();
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "song.wav" || name == "song.ktl") continue;
    if (EndsWith(name, ".kutsel-tmp") || EndsWith(name, ".kutsel-lock")) ++left.strays;
    if (name.rfind("song_kt_", 0) == 0) ++left.splitFiles;
    if (name.rfind("list.", 0) == 0) left.manifest = true;
    if (remove) std::remove((gFolder + "/" + name).c_str());
  }
  closedir(dir);
  return left;
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  WriteOrAbort(file, data, size);
  std::fclose(file);
}

// Whether the spans, as a splice would cut them, stay small enough for a fast run.
bool SmallEnough() {
  sSystemError error;
  sSpliceJob job;
  job.inputName = gBase + ".wav";
  job.cutListName = gBase + ".ktl";
  job.input = OpenRegularFileForReading(job.inputName, error);
  if (!job.input) return true;
  FileBytes bytes(job.input.get());
  if (ReadWaveHeader(bytes, {}, job.format, job.layout)) return true;
  std::int64_t dataBytes = 0;
  std::size_t records = 0;
  sCutListEnd ending;
  sFileIdentity identity;
  const sSpanRule rule = SpanRuleOf(job.format, job.layout.audioBytes, eFramesRule::kNearest);
  RunCutListStage(
      job, DefaultListForm(),
      [&](const sCutListRecord& record) {
        ++records;
        dataBytes = SaturatingAdd(
            dataBytes,
            UnitBytes(UnitsOfRecord(record.span, record.exactFrom, record.exactTo, rule).count,
                      rule));
      },
      ending, identity);
  return records <= kMaxRecords && dataBytes <= kMaxOutputBytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kutsel-fuzz-split-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gFolder = pattern;
  gBase = gFolder + "/song";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  ++data;
  --size;
  const std::uint8_t* cut = static_cast<const std::uint8_t*>(memmem(data, size, "KTLCUT", 6));
  const std::size_t waveSize = cut ? static_cast<std::size_t>(cut - data) : size;
  const std::size_t cutOffset = cut ? waveSize + 6 : size;
  Look(true);
  WriteFile(gBase + ".wav", data, waveSize);
  WriteFile(gBase + ".ktl", data + cutOffset, size - cutOffset);
  if (!SmallEnough()) return 0;

  sRunOptions options;
  options.split = (mode & 1) != 0;
  options.invert = (mode & 2) != 0;
  if ((mode & 4) != 0) options.frames = eFramesRule::kTruncate;
  if ((mode & 8) != 0) options.manifestName = gFolder + ((mode & 16) != 0 ? "/list.csv" : "/list.jsonl");
  SilentReport report;
  RunOutputs outputs(options);
  int code = 0;
  if (const StageResult refused = outputs.Prepare({gBase + ".wav"}, {gBase})) {
    code = EndRun(refused, report);
  } else {
    code = RunSpliceJob(gBase, options, report, "", &outputs);
    const int finished = EndRun(outputs.Finish(), report);
    if (finished != 0) code = finished;
  }
  const sLeft left = Look(false);
  if (left.strays != 0) std::abort();
  if (code != 0 && code != kResultNoted && (left.splitFiles != 0 || left.manifest)) std::abort();
  return 0;
}
