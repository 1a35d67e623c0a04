// What a dry run shows of each record beyond its span, kept from the one read of the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "splice/list_record.h"
#include "splice/record_notes.h"

// One record as kept: its line, its notes, whether it is an entry that gives no span, and its
// label.
struct sStoredRecord {
  std::int64_t line = 0;
  sRecordNotes notes;
  bool skipped = false;
  bool hasLabel = false;
  std::string label;
};

// The records' lines, notes and labels in the order read, packed into bytes: a record without
// notes or a label on a line after the one before takes one byte, any other a few more and its
// label's bytes (at most a field's). The bytes are kept in fixed blocks that never move, as the
// spans are, so the store costs what it holds and one partly filled block; a store that is
// never given a record holds nothing.
class RecordStore {
 public:
  // Keeps the record's line, label and whether it was skipped, with its notes.
  void Add(const sCutListRecord& record, const sRecordNotes& notes);

  // How many records it holds.
  std::size_t size() const { return count_; }

  // How many bytes its records take, blocks not counted.
  std::int64_t Bytes() const { return bytes_; }

  // Gives the records back in the order they were kept.
  class Reader {
   public:
    explicit Reader(const RecordStore& store) : store_(store) {}

    // The next record; false once every record was given.
    bool Next(sStoredRecord& record);

   private:
    std::uint64_t TakeNumber();
    unsigned char TakeByte();

    const RecordStore& store_;
    std::int64_t at_ = 0;  // the next byte to take
    std::size_t given_ = 0;
    std::int64_t line_ = 0;
  };

 private:
  static constexpr std::size_t kBlockBytes = 64 << 10;

  void PutNumber(std::uint64_t value);
  void PutBytes(const char* bytes, std::size_t size);

  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::int64_t bytes_ = 0;
  std::size_t count_ = 0;
  std::int64_t lastLine_ = 0;
};

// The next record that gives a span, the entries that give none passed over; false at the end.
inline bool NextSpanRecord(RecordStore::Reader& records, sStoredRecord& record) {
  while (records.Next(record)) {
    if (!record.skipped) return true;
  }
  return false;
}
