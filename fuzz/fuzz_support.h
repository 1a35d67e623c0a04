// Shared set-up for the fuzz targets: the engine prints its messages, which only slow a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
