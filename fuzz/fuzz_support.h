// Shared set-up for the fuzz targets: the engine's messages only slow a run, so they go to a
// report that drops them (the echo too, which the console makes, and the targets do not link).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "splice/report.h"

class SilentReport : public Report {
 public:
  void Line(const std::string&) override {}
  void Echo(const SpanList&) override {}
  void Diagnostic(const std::string&) override {}
  void Progress(std::int64_t, std::int64_t) override {}
  void EndProgress() override {}
  void Flush() override {}
};

inline void SilenceStdout() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// Writes the bytes to the open file; a harness that cannot set up its input stops at once.
inline void WriteOrAbort(std::FILE* file, const std::uint8_t* data, std::size_t size) {
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size)) std::abort();
}

// A temporary file holding the bytes, read from the start.
inline std::FILE* FileWithBytes(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  WriteOrAbort(file, data, size);
  std::rewind(file);
  return file;
}
