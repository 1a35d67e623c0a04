// Fuzzes the chunks -k carries: any bytes up to "SPANS" as a .wav file, read with the chunk
// walk and judged chunk by chunk; after the marker, a byte choosing the frame rule and spans of
// two 32-bit millisecond times each. The output header built for those spans, and for each of
// the first spans alone (a file of a split), must hold every size true to its bytes, its markers
// and labels whole, within the bounds, and the dry run's lines must be printable text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "splice/little_endian.h"
#include "splice/metadata.h"
#include "splice/saturating.h"
#include "splice/span_rule.h"

namespace {

constexpr char kSpansMarker[] = "SPANS";
constexpr std::size_t kMaxSpans = 512;

void Check(bool holds) {
  if (!holds) std::abort();
}

SpanList SpansFrom(const std::uint8_t* data, std::size_t size) {
  SpanList spans;
  for (std::size_t at = 0; at + 8 <= size && spans.size() < kMaxSpans; at += 8) {
    const auto from = static_cast<std::int32_t>(ReadLe32(data + at));
    const auto to = static_cast<std::int32_t>(ReadLe32(data + at + 4));
    spans.push_back({from / 1000.0, to / 1000.0});
  }
  if (spans.empty()) spans = {{0, 1}, {0.5, 0.75}, {-1, 0.1}, {0.5, 0.75}};
  return spans;
}

// An adtl list's entries fill its body exactly, each naming a placed marker.
void CheckLabels(const unsigned char* body, std::size_t size, std::int64_t markers) {
  Check(size >= 4 && std::memcmp(body, "adtl", 4) == 0);
  std::size_t at = 4;
  while (at < size) {
    Check(size - at >= 12);
    const std::uint32_t entry = ReadLe32(body + at + 4);
    Check(entry >= 4 && entry <= size - at - 8);
    const std::uint32_t id = ReadLe32(body + at + 8);
    Check(id >= 1 && id <= markers);
    at += 8 + entry + (entry & 1);
  }
  Check(at == size);
}

// Walks the header: every chunk's size field is what its body holds, with its pad byte, the
// form's size is the whole output's, and the chunks are the ones the output carries.
void CheckHeader(const sOutputHeader& header, const sOutputMetadata& output,
                 std::int64_t dataBytes) {
  const std::vector<unsigned char>& bytes = header.bytes;
  Check(header.writable && bytes.size() >= 12);
  const bool wide = std::memcmp(bytes.data(), "RF64", 4) == 0;
  Check(wide || std::memcmp(bytes.data(), "RIFF", 4) == 0);
  Check(header.fileBytes == static_cast<std::int64_t>(bytes.size()) + dataBytes +
                                (header.padAfterData ? 1 : 0));
  Check(header.padAfterData == ((dataBytes & 1) != 0));
  std::uint64_t riffSize = ReadLe32(bytes.data() + 4);
  std::size_t at = 12;
  std::size_t carried = 0;
  std::int64_t markers = 0;
  const unsigned char* labels = nullptr;
  std::size_t labelBytes = 0;
  for (;;) {
    Check(bytes.size() - at >= 8);
    const unsigned char* chunk = bytes.data() + at;
    const std::uint32_t size = ReadLe32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      Check(at + 8 == bytes.size());
      Check(wide ? size == kSizeInDs64 : size == static_cast<std::uint64_t>(dataBytes));
      break;
    }
    Check(size <= bytes.size() - at - 8);
    const unsigned char* body = chunk + 8;
    if (std::memcmp(chunk, "ds64", 4) == 0) {
      Check(at == 12 && wide && size == kDs64BodyBytes);
      riffSize = ReadLe64(body);
      Check(ReadLe64(body + kDs64DataSizeAt) == static_cast<std::uint64_t>(dataBytes));
    } else if (std::memcmp(chunk, "fmt ", 4) != 0) {
      Check(carried < output.chunks.size());
      const sOutputChunk& expected = output.chunks[carried++];
      Check(std::memcmp(chunk, expected.id.data(), 4) == 0 && size == expected.body->size());
      if (std::memcmp(chunk, "cue ", 4) == 0) {
        markers = ReadLe32(body);
        Check(markers >= 1 && markers <= kMaxOutputMarkers && size == 4 + 24 * markers);
      }
      if (std::memcmp(chunk, "fact", 4) == 0) Check(size == 4);
      if (std::memcmp(chunk, "bext", 4) == 0) Check(size >= 602);
      if (std::memcmp(chunk, "LIST", 4) == 0 && size >= 4 && std::memcmp(body, "adtl", 4) == 0) {
        labels = body;
        labelBytes = size;
      }
    }
    if ((size & 1) != 0) Check(body[size] == 0);
    at += 8 + size + (size & 1);
  }
  Check(carried == output.chunks.size());
  // The labels may stand before the cue chunk, as the input had them.
  Check((labels != nullptr) == output.adtlWritten);
  if (labels != nullptr) CheckLabels(labels, labelBytes, markers);
  Check(riffSize == static_cast<std::uint64_t>(header.fileBytes - 8));
  Check(output.markers <= kMaxOutputMarkers && output.cueWritten == (output.markers > 0));
}

// The dry run's lines are text a console can show: no control characters.
void CheckLines(const std::vector<std::string>& lines) {
  Check(!lines.empty());
  for (const std::string& line : lines) {
    for (unsigned char c : line) Check(c >= 0x20 && c != 0x7F);
  }
}

void CheckOutput(const sInputMetadata& input, const sWaveFormat& format,
                 const sHeaderLayout& layout, const SpanUnits& units, std::size_t first,
                 std::size_t last) {
  MetadataRewrite rewrite(input, format);
  std::int64_t dataBytes = 0;
  for (std::size_t i = first; i < last; ++i) {
    dataBytes = SaturatingAdd(dataBytes, UnitBytes(units.At(i).count, units.Rule()));
  }
  // Outputs too large to write are refused before their chunks matter.
  if (dataBytes > (std::int64_t{1} << 40)) return;
  ForEachAudioPiece(units, first, last, [&rewrite](const sAudioPiece& piece) {
    Check(piece.units > 0 && piece.inputStart >= 0 && piece.outputStart >= 0);
    rewrite.AddPiece(piece);
    return true;
  });
  const auto output = std::make_shared<const sOutputMetadata>(rewrite.Finish(dataBytes, "kutsel"));
  // The splice stops feeding pieces once they can change nothing: the same chunks either way.
  const sOutputMetadata stopped =
      RewriteForSpans(input, format, units, first, last, dataBytes, "kutsel");
  Check(stopped.chunks.size() == output->chunks.size() && stopped.markers == output->markers &&
        stopped.timeReference == output->timeReference);
  for (std::size_t i = 0; i < stopped.chunks.size(); ++i) {
    Check(*stopped.chunks[i].body == *output->chunks[i].body);
  }
  CheckHeader(BuildOutputHeader(format, dataBytes, OutputChunksOf(output)), *output, dataBytes);
  CheckLines(KeptMetadataLines(input, *output, layout, format, dataBytes));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* marker = static_cast<const std::uint8_t*>(
      memmem(data, size, kSpansMarker, sizeof kSpansMarker - 1));
  const std::size_t waveSize = marker ? static_cast<std::size_t>(marker - data) : size;
  const std::size_t spansAt = marker ? waveSize + sizeof kSpansMarker - 1 : size;
  MemoryBytes bytes(std::string(reinterpret_cast<const char*>(data), waveSize));
  sWaveFormat format;
  sHeaderLayout layout;
  if (ReadWaveHeader(bytes, {true}, format, layout)) return 0;
  sInputMetadata input;
  // The bytes are in memory: no read can fail.
  Check(!ReadInputMetadata(bytes, format, layout, input));
  Check(input.listed.size() <= kMaxListedChunks &&
        input.chunkCount >= static_cast<std::int64_t>(input.listed.size()));

  const bool nearest = spansAt < size && (data[spansAt] & 1) != 0;
  const std::size_t listAt = spansAt < size ? spansAt + 1 : size;
  const SpanList spans = SpansFrom(data + listAt, size - listAt);
  const sSpanRule rule = SpanRuleOf(format, layout.audioBytes,
                                    nearest ? eFramesRule::kNearest : eFramesRule::kTruncate);
  const UnitCorrections none;
  const SpanUnits units(spans, none, rule);
  CheckOutput(input, format, layout, units, 0, spans.size());
  for (std::size_t i = 0; i < spans.size() && i < 4; ++i) {
    CheckOutput(input, format, layout, units, i, i + 1);
  }
  return 0;
}
