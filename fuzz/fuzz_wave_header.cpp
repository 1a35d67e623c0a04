// Fuzzes the header reader: any bytes as a .wav file, read in the plain form and with the chunk
// walk; whatever the walk reads is written back as an output header and read again.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "splice/header_notes.h"
#include "splice/little_endian.h"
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
      layout.skippedCount < static_cast<std::int64_t>(layout.skipped.size()) ||
      layout.afterAudio.size() > kMaxListedChunks ||
      layout.afterAudioCount < static_cast<std::int64_t>(layout.afterAudio.size())) {
    std::abort();
  }
  // Whatever the walk found after the audio begins past it.
  for (const sChunkSeen& chunk : layout.afterAudio) {
    if (chunk.offset < layout.dataStart + layout.audioBytes) std::abort();
  }
  if (HeaderListingLines(layout).empty()) std::abort();
}

// The header built for a format the walk read reads back as that format, in both forms, and
// its sizes agree with its bytes.
void CheckRoundTrip(const sWaveFormat& format, std::int64_t dataBytes) {
  const sOutputHeader header = BuildOutputHeader(format, dataBytes);
  if (!header.writable || header.fileBytes != header.Size() + dataBytes) std::abort();
  const std::string bytes(header.bytes.begin(), header.bytes.end());
  const bool wide = bytes.compare(0, 4, "RF64") == 0;
  const std::uint64_t riffSize =
      wide ? ReadLe64(header.bytes.data() + 20) : ReadLe32(header.bytes.data() + 4);
  if (riffSize != static_cast<std::uint64_t>(header.fileBytes - 8)) std::abort();
  MemoryBytes written(bytes);
  sWaveFormat back;
  sHeaderLayout layout;
  if (ReadWaveHeader(written, {true}, back, layout) || layout.form != (wide ? "RF64" : "RIFF") ||
      layout.dataStart != header.Size() || back.fmtSize != format.fmtSize ||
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
    if (plainLayout.dataStart != BuildOutputHeader(plainFormat, 0).Size()) std::abort();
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
    CheckRoundTrip(walkFormat, std::int64_t{5} << 30);
    CheckRoundTrip(walkFormat, walkLayout.audioBytes);
  }
  return 0;
}
