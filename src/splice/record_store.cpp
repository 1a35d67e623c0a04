#include "splice/record_store.h"

#include <algorithm>
#include <cstring>

namespace {

// The notes as one number: the form's bits above the skipped bit and the two of the place.
std::uint64_t PackedNotes(const sRecordNotes& notes, bool skipped) {
  return static_cast<std::uint64_t>(notes.textNotes) << 3 | (skipped ? 4u : 0u) |
         static_cast<unsigned>(notes.place);
}

sRecordNotes UnpackedNotes(std::uint64_t packed) {
  sRecordNotes notes;
  notes.textNotes = static_cast<unsigned>(packed >> 3);
  notes.place = static_cast<ePlace>(packed & 3);
  return notes;
}

}  // namespace

// A record is the lines from the last record's line to its own, as a signed number folded
// into an unsigned one (0, -1, 1, -2, ... as 0, 1, 2, 3, ...), doubled, plus one where more
// follows: its notes, then its label's length plus one (0 for none), then the label's bytes.
// Records come in file order, so lines almost never go back (a CUE track's note can come before
// the track above it, which waits for its end).
void RecordStore::Add(const sCutListRecord& record, const sRecordNotes& notes) {
  const std::uint64_t step =
      static_cast<std::uint64_t>(record.line) - static_cast<std::uint64_t>(lastLine_);
  const std::uint64_t lines = step >> 63 != 0 ? ~step << 1 | 1 : step << 1;
  lastLine_ = record.line;
  ++count_;
  const bool more = HasNotes(notes) || record.hasLabel || record.skipped;
  PutNumber(lines << 1 | (more ? 1 : 0));
  if (!more) return;
  PutNumber(PackedNotes(notes, record.skipped));
  PutNumber(record.hasLabel ? record.label.size() + 1 : 0);
  PutBytes(record.label.data(), record.label.size());
}

// Seven bits a byte, the lowest first, the top bit set on every byte but the last.
void RecordStore::PutNumber(std::uint64_t value) {
  char bytes[10];
  std::size_t size = 0;
  while (value >= 0x80) {
    bytes[size++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes[size++] = static_cast<char>(value);
  PutBytes(bytes, size);
}

void RecordStore::PutBytes(const char* bytes, std::size_t size) {
  while (size > 0) {
    const std::size_t used = static_cast<std::size_t>(bytes_) % kBlockBytes;
    if (used == 0 && static_cast<std::size_t>(bytes_) / kBlockBytes == blocks_.size())
      blocks_.emplace_back(new unsigned char[kBlockBytes]);
    const std::size_t taken = std::min(size, kBlockBytes - used);
    std::memcpy(blocks_.back().get() + used, bytes, taken);
    bytes += taken;
    size -= taken;
    bytes_ += static_cast<std::int64_t>(taken);
  }
}

bool RecordStore::Reader::Next(sStoredRecord& record) {
  if (given_ == store_.count_) return false;
  ++given_;
  const std::uint64_t head = TakeNumber();
  const std::uint64_t lines = head >> 1;
  const std::uint64_t step = (lines & 1) != 0 ? ~(lines >> 1) : lines >> 1;
  line_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(line_) + step);
  record.line = line_;
  record.notes = sRecordNotes();
  record.skipped = false;
  record.hasLabel = false;
  record.label.clear();
  if ((head & 1) == 0) return true;
  const std::uint64_t packed = TakeNumber();
  record.notes = UnpackedNotes(packed);
  record.skipped = (packed & 4) != 0;
  const std::uint64_t labelSize = TakeNumber();
  record.hasLabel = labelSize > 0;
  for (std::uint64_t i = 1; i < labelSize; ++i) record.label += static_cast<char>(TakeByte());
  return true;
}

std::uint64_t RecordStore::Reader::TakeNumber() {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = TakeByte();
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

unsigned char RecordStore::Reader::TakeByte() {
  const std::size_t at = static_cast<std::size_t>(at_++);
  return store_.blocks_[at / kBlockBytes][at % kBlockBytes];
}
