// Fuzzes the header reader: any bytes as a .wav file.
#include <cstdlib>

#include "fuzz_support.h"
#include "splice/wave_header.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = FileWithBytes(data, size);
  sWaveFormat format;
  if (!ReadWaveHeader(file, static_cast<std::int64_t>(size), format)) {
    // A header that passed leaves the stream at the first audio byte, past every field.
    if (ftello(file) != WaveHeaderBytes(format)) std::abort();
    if (format.extra.size() != static_cast<std::size_t>(format.fmtSize - 16)) std::abort();
  }
  std::fclose(file);
  return 0;
}
