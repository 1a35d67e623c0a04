// Fuzzes a whole splice: the input up to the first "KTLCUT" is the .wav file, the rest the
// cut list. Runs whose output would pass a few MiB are skipped to keep the fuzzer fast.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/files.h"
#include "splice/cut_list.h"
#include "splice/saturating.h"
#include "splice/span_rule.h"
#include "splice/splice_job.h"
#include "splice/wave_header.h"

namespace {

constexpr std::int64_t kMaxOutputBytes = 4 << 20;
std::string gFolder;
std::string gBase;

int CountFilesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) std::abort();
  int count = 0;
  while (const struct dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  WriteOrAbort(file, data, size);
  std::fclose(file);
}

// The size the output will have if the run gets that far, or -1 if the header is refused.
std::int64_t PlannedOutputBytes() {
  sSystemError error;
  sSpliceJob job;
  job.inputName = gBase + ".wav";
  job.cutListName = gBase + ".ktl";
  job.input = OpenRegularFileForReading(job.inputName, error);
  if (!job.input) return -1;
  FileBytes bytes(job.input.get());
  if (ReadWaveHeader(bytes, {}, job.format, job.layout)) return -1;
  std::int64_t dataBytes = 0;
  sCutListEnd ending;
  sFileIdentity identity;
  const sSpanRule rule = SpanRuleOf(job.format, job.layout.audioBytes);
  RunCutListStage(
      job, DefaultListForm(),
      [&](const sCutListRecord& record) {
        dataBytes = SaturatingAdd(dataBytes, UnitBytes(UnitsOf(record.span, rule).count, rule));
      },
      ending, identity);
  return BuildOutputHeader(job.format, dataBytes).fileBytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kutsel-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gFolder = pattern;
  gBase = gFolder + "/song";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* cut = static_cast<const std::uint8_t*>(memmem(data, size, "KTLCUT", 6));
  const std::size_t waveSize = cut ? static_cast<std::size_t>(cut - data) : size;
  const std::size_t cutOffset = cut ? waveSize + 6 : size;
  WriteFile(gBase + ".wav", data, waveSize);
  WriteFile(gBase + ".ktl", data + cutOffset, size - cutOffset);
  const std::string output = gBase + "_kt.wav";
  std::remove(output.c_str());

  const std::int64_t planned = PlannedOutputBytes();
  if (planned > kMaxOutputBytes) return 0;
  SilentReport report;
  const int code = RunSpliceJob(gBase, sRunOptions(), report);
  if (code == 0) {
    // A finished run wrote exactly the header and the listed bytes.
    sSystemError error;
    FileStream written = OpenRegularFileForReading(output, error);
    if (!written || FileBytes(written.get()).Size() != planned) std::abort();
  } else {
    // A failed run leaves no output, and no run leaves a temporary file behind.
    if (access(output.c_str(), F_OK) == 0) std::abort();
    if (code == 2 && planned != -1) std::abort();
  }
  if (CountFilesIn(gFolder) > 3) std::abort();
  return 0;
}
