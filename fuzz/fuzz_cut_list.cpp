// Fuzzes the cut-list reader with the span arithmetic: the first eight bytes hold the sample
// rate (4 bytes) and the block align (2 bytes, then 2 unused), little-endian; the rest is the
// cut list. The rest is also read as one field, whose number must have strtod's bits.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "splice/cut_list.h"
#include "splice/little_endian.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  sWaveFormat format;
  format.sampleRate = static_cast<std::int32_t>(ReadLe32(data));
  format.blockAlign = static_cast<std::int16_t>(ReadLe16(data + 4));
  const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  MemoryBytes bytes(text);
  SpanList spans;
  std::vector<std::int64_t> lines;
  ForEachCutListRecord(bytes, [&](const sCutListRecord& record) {
    spans.push_back(record.span);
    lines.push_back(record.line);
  });

  for (const sCRange& span : spans) {
    if (SpanLengthBytes(span, format) < 0) std::abort();
    (void)SpanStartBytes(span, format);
  }
  // Every record needs a comma, so there can be no more spans than bytes.
  if (spans.size() > size) std::abort();
  SilentReport report;
  EchoCutList(spans, report);
  // Records come in file order, so their lines never go back.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] < lines[i - 1] || lines[0] < 1) std::abort();
  }

  // A source that fails part-way gives the records before the failure, then says it failed.
  if (!text.empty()) {
    MemoryBytes failing(text, static_cast<std::int64_t>(text.size() / 2));
    std::size_t given = 0;
    const sCutListEnd ending = ForEachCutListRecord(failing, [&](const sCutListRecord& record) {
      if (given >= spans.size() ||
          std::memcmp(&record.span, &spans[given], sizeof record.span) != 0) {
        std::abort();
      }
      ++given;
    });
    if (!ending.readFailed) std::abort();
  }

  const std::string field(reinterpret_cast<const char*>(data + 8), size - 8);
  const double expected = std::strtod(field.c_str(), nullptr);
  const double value = ReadFieldNumber(field.data(), field.size()).value;
  if (std::memcmp(&expected, &value, sizeof value) != 0) std::abort();
  return 0;
}
