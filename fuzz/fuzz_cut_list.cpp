// Fuzzes the .ktl reader with the span arithmetic and the notes: the first eight bytes hold
// the sample rate (4 bytes) and the block align (2 bytes, then 2 unused), little-endian; the
// rest is the cut list. The rest is also read as one field, whose number must have strtod's
// bits, and as a colon time, whose seconds must be the exact sum of its parts.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "splice/field_number.h"
#include "splice/ktl_list.h"
#include "splice/little_endian.h"
#include "splice/record_notes.h"
#include "splice/span_rule.h"
#include "splice/time_field.h"

namespace {

// Hands every record of the .ktl list in the source to onRecord and says how the list ended.
template <typename OnRecord>
sCutListEnd ForEachRecord(ByteSource& source, OnRecord&& onRecord) {
  return ReadEveryRecord(*ReadKtlRecords(source), onRecord);
}

// A time's parts of up to 9 digits summed in 64 bits, against the reader's decimal text.
void CheckColonTime(const std::string& field) {
  const sColonTime time = ReadColonTime(field.data(), field.size());
  if (time.length == 0) return;
  if (time.length > field.size() || time.seconds.empty()) std::abort();
  std::size_t at = field[0] == '-' || field[0] == '+' ? 1 : 0;
  std::uint64_t sum = 0;
  int parts = 0;
  while (at < time.length && field[at] != '.') {
    const std::size_t colon = std::min(field.find(':', at), field.find('.', at));
    const std::size_t end = std::min(colon, time.length);
    if (end - at > 9) return;
    sum = sum * 60 + std::strtoull(field.substr(at, end - at).c_str(), nullptr, 10);
    ++parts;
    at = end + (end < time.length && field[end] == ':' ? 1 : 0);
  }
  if (parts < 2 || parts > 3) std::abort();
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(sum % 10)));
    sum /= 10;
  } while (sum > 0);
  const std::string expected =
      (field[0] == '-' ? "-" : "") + digits + field.substr(at, time.length - at);
  if (time.seconds != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  sWaveFormat format;
  format.sampleRate = static_cast<std::int32_t>(ReadLe32(data));
  format.blockAlign = static_cast<std::int16_t>(ReadLe16(data + 4));
  const sSpanRule truncating = SpanRuleOf(format, 1000, eFramesRule::kTruncate);
  const sSpanRule nearest = SpanRuleOf(format, 1000, eFramesRule::kNearest);
  const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  MemoryBytes bytes(text);
  SpanList spans;
  std::vector<std::int64_t> lines;
  ForEachRecord(bytes, [&](const sCutListRecord& record) {
    spans.push_back(record.span);
    lines.push_back(record.line);
    const sUnitSpan units = UnitsOfRecord(record.span, record.exactFrom, record.exactTo, truncating);
    const sRecordNotes notes = NotesOnRecord(record.notes, UnitBytes(units.start, truncating),
                                             UnitBytes(units.count, truncating), 1000);
    const sUnitSpan exact = UnitsOfRecord(record.span, record.exactFrom, record.exactTo, nearest);
    if (exact.count < 0) std::abort();
    std::size_t texts = 0;
    ForEachNoteText(notes, kKtlNotes, [&](eDryRunText) { ++texts; });
    if (texts > kKtlNotes.count + 1 || (texts == 0) == HasNotes(notes)) std::abort();
    if (!record.hasLabel && (!record.label.empty() || (record.notes & kKtlPointLabel) != 0)) {
      std::abort();
    }
  });

  for (const sCRange& span : spans) {
    if (UnitsOf(span, truncating).count < 0 || UnitsOf(span, nearest).count < 0) std::abort();
  }
  // Every record needs a comma or a tab, so there can be no more spans than bytes.
  if (spans.size() > size) std::abort();
  // Records come in file order, so their lines never go back.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] < lines[i - 1] || lines[0] < 1) std::abort();
  }

  // A source that fails part-way gives the records before the failure, then says it failed.
  if (!text.empty()) {
    MemoryBytes failing(text, static_cast<std::int64_t>(text.size() / 2));
    std::size_t given = 0;
    const sCutListEnd ending = ForEachRecord(failing, [&](const sCutListRecord& record) {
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
  CheckColonTime(field);
  return 0;
}
