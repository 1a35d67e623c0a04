// The dry run's store of what each record shows beside its span: everything comes back in
// order, in one byte for a plain record.
#include "splice/record_store.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(RecordStore, GivesBackEveryRecordsLineNotesAndLabelInOrder) {
  std::mt19937_64 random(20261225);
  std::vector<sCutListRecord> records;
  std::vector<sRecordNotes> notes;
  std::int64_t line = 0;
  for (int i = 0; i < 20000; ++i) {
    sCutListRecord record;
    // Lines a record apart, many apart (blank lines, joined lines), far beyond 2^32, and now
    // and then back (a CUE track's note before the track above it; the list's own notes at 0).
    line += i % 5000 == 4999 ? (std::int64_t{1} << 40) : static_cast<std::int64_t>(random() % 4);
    record.line = i % 7 == 3 ? line - static_cast<std::int64_t>(random() % 3) : i % 997 == 5 ? 0 : line;
    record.skipped = random() % 10 == 0;
    sRecordNotes note;
    if (random() % 3 == 0) {
      note.textNotes = static_cast<unsigned>(random() % 512);
      note.place = static_cast<ePlace>(random() % 4);
    }
    if (random() % 4 == 0) {
      record.hasLabel = true;
      // Labels of every length up to a field's, over the store's block ends, and empty ones.
      const std::size_t size = random() % 50 == 0 ? (64 << 10) : random() % 30;
      for (std::size_t k = 0; k < size; ++k) record.label += static_cast<char>(random());
    }
    records.push_back(record);
    notes.push_back(note);
  }
  RecordStore store;
  for (std::size_t i = 0; i < records.size(); ++i) store.Add(records[i], notes[i]);
  ASSERT_EQ(store.size(), records.size());
  RecordStore::Reader reader(store);
  sStoredRecord kept;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_TRUE(reader.Next(kept)) << i;
    ASSERT_EQ(kept.line, records[i].line) << i;
    ASSERT_EQ(kept.notes.textNotes, notes[i].textNotes) << i;
    ASSERT_EQ(kept.notes.place, notes[i].place) << i;
    ASSERT_EQ(kept.skipped, records[i].skipped) << i;
    ASSERT_EQ(kept.hasLabel, records[i].hasLabel) << i;
    ASSERT_EQ(kept.label, records[i].label) << i;
  }
  EXPECT_FALSE(reader.Next(kept));
}

TEST(RecordStore, KeepsAPlainRecordOnTheNextLineInOneByte) {
  RecordStore store;
  sCutListRecord record;
  for (int line = 1; line <= 100000; ++line) {
    record.line = line;
    store.Add(record, sRecordNotes());
  }
  EXPECT_EQ(store.Bytes(), 100000);
  EXPECT_EQ(RecordStore().Bytes(), 0);
}
