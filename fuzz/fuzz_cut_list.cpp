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
#include "splice/saturating.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  sWaveFormat format;
  format.sampleRate = static_cast<std::int32_t>(ReadLe32(data));
  format.blockAlign = static_cast<std::int16_t>(ReadLe16(data + 4));
  std::FILE* file = FileWithBytes(data + 8, size - 8);
  SpanList spans;
  std::int64_t dataBytes = 0;
  ReadCutList(file, format, spans, dataBytes);
  std::fclose(file);

  std::int64_t sum = 0;
  for (const sCRange& span : spans) {
    const std::int64_t length = SpanLengthBytes(span, format);
    if (length < 0) std::abort();
    sum = SaturatingAdd(sum, length);
    (void)SpanStartBytes(span, format);
  }
  if (sum != dataBytes) std::abort();
  // Every record needs a comma, so there can be no more spans than bytes.
  if (spans.size() > size) std::abort();
  EchoCutList(spans);

  // The records the dry run reads are the spans the run reads, in the same order.
  file = FileWithBytes(data + 8, size - 8);
  std::vector<sCRange> recorded;
  std::int64_t lastLine = 1;
  ReadCutListRecords(file, [&](const sCutListRecord& record) {
    if (record.line < lastLine) std::abort();
    lastLine = record.line;
    recorded.push_back(record.span);
  });
  std::fclose(file);
  if (recorded.size() != spans.size()) std::abort();
  std::size_t next = 0;
  for (const sCRange& span : spans) {
    if (std::memcmp(&span, &recorded[next++], sizeof span) != 0) std::abort();
  }

  const std::string field(reinterpret_cast<const char*>(data + 8), size - 8);
  const double expected = std::strtod(field.c_str(), nullptr);
  const double value = ReadFieldNumber(field.data(), field.size()).value;
  if (std::memcmp(&expected, &value, sizeof value) != 0) std::abort();
  return 0;
}
