// Fuzzes the header reader: any bytes as a .wav file, read in the plain form and with the chunk
// walk; whatever the walk reads is written back as an RF64 header and read again.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "splice/header_notes.h"
#include "splice/wave_header.h"

namespace {

bool SameFormat(const sWaveFormat& a, const sWaveFormat& b) {
  return a.fmtSize == b.fmtSize && a.formatTag == b.formatTag && a.channels == b.channels &&
         a.sampleRate == b.sampleRate && a.byteRate == b.byteRate && a.blockAlign == b.blockAlign &&
         a.bitsPerSample == b.bitsPerSample && a.extra == b.extra &&
         a.declaredDataSize == b.declaredDataSize;
}

// What every header that reads must hold: the whole format chunk, and audio inside the file.
void CheckRead(const sWaveFormat& format, const sHeaderLayout& layout, std::int64_t size) {
  if (format.extra.size() != static_cast<std::size_t>(format.fmtSize - 16)) std::abort();
  if (layout.dataStart < 12 || layout.dataStart > size || layout.audioBytes < 0 ||
      layout.audioBytes > size - layout.dataStart) {
    std::abort();
  }
  if (layout.skipped.size() > kMaxListedChunks ||
      layout.skippedCount < static_cast<std::int64_t>(layout.skipped.size())) {
    std::abort();
  }
  if (HeaderListingLines(layout).empty()) std::abort();
}

// The RF64 form written for a format the walk read reads back as that format.
void CheckRf64RoundTrip(const sWaveFormat& format) {
  std::string header(static_cast<std::size_t>(Rf64HeaderBytes(format)), '\0');
  WriteRf64Header(reinterpret_cast<unsigned char*>(&header[0]), format, std::int64_t{5} << 30);
  MemoryBytes written(header);
  sWaveFormat back;
  sHeaderLayout layout;
  if (ReadWaveHeader(written, {true}, back, layout) || layout.form != "RF64" ||
      layout.dataStart != Rf64HeaderBytes(format) || back.fmtSize != format.fmtSize ||
      back.extra != format.extra || back.blockAlign != format.blockAlign) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::int64_t fileBytes = static_cast<std::int64_t>(size);
  MemoryBytes plainInput(bytes);
  MemoryBytes walkInput(bytes);
  sWaveFormat plainFormat;
  sWaveFormat walkFormat;
  sHeaderLayout plainLayout;
  sHeaderLayout walkLayout;
  const StageResult plain = ReadWaveHeader(plainInput, {false}, plainFormat, plainLayout);
  const StageResult walk = ReadWaveHeader(walkInput, {true}, walkFormat, walkLayout);
  if (!plain) {
    // The plain form puts the audio right after the format chunk, and the option reads the
    // same file the same way.
    CheckRead(plainFormat, plainLayout, fileBytes);
    if (plainLayout.dataStart != WaveHeaderBytes(plainFormat)) std::abort();
    if (walk || walkLayout.walked || !SameFormat(plainFormat, walkFormat) ||
        walkLayout.dataStart != plainLayout.dataStart ||
        walkLayout.audioBytes != plainLayout.audioBytes) {
      std::abort();
    }
  } else if ((plainLayout.refusal != eRefusalCause::kNone) == walk.has_value() ||
             RefusalHintText(plainLayout).empty() == !walk.has_value()) {
    // A refusal says why exactly when the walk reads the file.
    std::abort();
  }
  if (!walk) {
    CheckRead(walkFormat, walkLayout, fileBytes);
    CheckRf64RoundTrip(walkFormat);
  }
  return 0;
}
