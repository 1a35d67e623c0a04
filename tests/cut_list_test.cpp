// The cut-list stage: one read of the list gives the run its spans and its notes and, for a dry
// run only, each record's line, notes and label; and the table of forms it reads by.
#include "splice/cut_list.h"

#include <gtest/gtest.h>

#include "captured_report.h"
#include "splice/ktl_list.h"
#include "splice/span_rule.h"
#include "test_support.h"

namespace {

// A job over one second of audio at 100 Hz, 4-byte frames (400 bytes), cut by the list.
struct sReadList {
  sSpliceJob job;
  sCutListRead read;
  StageResult failed;
};

void ReadList(const TempDir& dir, const Bytes& cutList, RecordStore* plan, sReadList& list) {
  WriteFileBytes(dir / "take.ktl", cutList);
  list.job.cutListName = dir / "take.ktl";
  list.job.format.sampleRate = 100;
  list.job.format.blockAlign = 4;
  list.job.format.formatTag = 1;
  list.job.layout.audioBytes = 400;
  list.job.rule = SpanRuleOf(list.job.format, list.job.layout.audioBytes);
  list.failed = ReadCutList(list.job, list.read, plan);
}

}  // namespace

TEST(ReadCutList, WorksOutEachRecordsNotesOnceForTheRunAndTheDryRun) {
  TempDir dir;
  const Bytes cutList =
      "0,0.5\n"             // nothing to note
      "0;1\n"               // joined to the next line, text after the start, and
      "0.25,2\n"            // partly outside
      "1\t1\tmark\n"        // a point label
      "\\\t100\t200\n"      // its frequency line
      "3,4\n"               // wholly outside
      "  # the end\n";      // text no comma follows
  RecordStore plan;
  sReadList list;
  ReadList(dir, cutList, &plan, list);
  ASSERT_FALSE(list.failed);
  EXPECT_EQ(list.read.form, &DefaultListForm());
  ASSERT_EQ(list.job.spans.size(), 4u);
  EXPECT_EQ(list.job.dataBytes, 200 + 800 + 400);
  EXPECT_EQ(list.read.ending.droppedTextLine, 7);

  struct sExpected {
    std::int64_t line;
    unsigned textNotes;
    ePlace place;
    bool hasLabel;
    const char* label;
  } expected[] = {
      {1, 0, ePlace::kInAudio, false, ""},
      {2, kKtlJoinedLine | kKtlStartTextAfter, ePlace::kPartlyOutside, false, ""},
      {4, kKtlPointLabel | kKtlFrequencyLine, ePlace::kEmpty, true, "mark"},
      {6, 0, ePlace::kWhollyOutside, false, ""},
  };
  ASSERT_EQ(plan.size(), 4u);
  RecordStore::Reader records(plan);
  sStoredRecord record;
  for (const sExpected& e : expected) {
    ASSERT_TRUE(records.Next(record));
    EXPECT_EQ(record.line, e.line);
    EXPECT_EQ(record.notes.textNotes, e.textNotes) << "line " << e.line;
    EXPECT_EQ(record.notes.place, e.place) << "line " << e.line;
    EXPECT_EQ(record.hasLabel, e.hasLabel) << "line " << e.line;
    EXPECT_EQ(record.label, e.label) << "line " << e.line;
  }
  EXPECT_FALSE(records.Next(record));

  // The run's notes, from the same reading, in the order the dry run shows them.
  CapturedReport report;
  list.read.notes.Print("take.ktl", report);
  EXPECT_EQ(report.diagnostics,
            (std::vector<std::string>{
                "take.ktl:2: ※カンマのない行が次の行とつながっています。",
                "take.ktl:2: ※開始位置の数値の後に文字があります。",
                "take.ktl:2: ※一部が音声の外にあり、そこは無音になります。",
                "take.ktl:4: ※Audacityの点ラベルで、長さがありません。",
                "take.ktl:4: ※次の行のAudacityの周波数は読み飛ばしました。",
                "take.ktl:6: ※音声の外にあり、無音になります。",
                "take.ktl:7: ※カンマがないため、ここから後は読まれません。"}));
}

TEST(ReadCutList, ARunKeepsNothingOfTheRecordsButTheirSpans) {
  TempDir dir;
  sReadList list;
  ReadList(dir, "1\t1\tmark\n", nullptr, list);
  ASSERT_FALSE(list.failed);
  EXPECT_EQ(list.job.spans.size(), 1u);
  EXPECT_FALSE(list.read.notes.Empty()) << "the point label, and an output without audio";
}

TEST(ReadCutList, ACutListThatCannotBeOpenedOrReadIsTheCutListMessage) {
  TempDir dir;
  sSpliceJob job;
  job.cutListName = dir / "missing.ktl";
  sCutListRead read;
  StageResult failed = ReadCutList(job, read, nullptr);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, kMsgKtlOpenFailed);
  EXPECT_EQ(failed->fileName, job.cutListName);
  EXPECT_NE(failed->reason.code, 0);
}

TEST(ListForms, EveryNameIsReadAsTheToolsOwnFormForNow) {
  const sListForm& ktl = DefaultListForm();
  EXPECT_STREQ(ktl.name, "ktl");
  EXPECT_STREQ(ktl.extensions[0], ".ktl");
  for (const char* name : {"song.ktl", "SONG.KTL", "labels.txt", "song", "x.srt.ktl", ""}) {
    EXPECT_EQ(&ListFormOfName(name), &ktl) << name;
  }
}
