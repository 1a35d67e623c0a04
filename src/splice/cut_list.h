// The cut list: one "start,end" record per span, times in seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "splice/byte_source.h"
#include "splice/report.h"
#include "splice/span.h"

// A field's number as atof reads it, in the C locale, and what else the field holds.
struct sFieldNumber {
  double value = 0;        // the number at its start, 0 if none
  bool hasNumber = false;  // false when no number opens the field
  bool textAfter = false;  // other than white space after the number
};

// Reads the number that opens the field's size bytes (which start after any white space):
// plain decimal text by from_chars, anything else by strtod, with the same bits either way.
sFieldNumber ReadFieldNumber(const char* text, std::size_t size);

// Ways a record's text is not two plain numbers or times separated by a comma, as bits.
enum eRecordNote : unsigned {
  kNoteJoinedLine = 1u << 0,  // its start field runs over a line end: a line without a comma
  kNoteStartNoNumber = 1u << 1,
  kNoteStartTextAfter = 1u << 2,
  kNoteEndNoNumber = 1u << 3,
  kNoteEndTextAfter = 1u << 4,
  kNoteStartTimePart = 1u << 5,  // a colon time with minutes or seconds of 60 or more
  kNoteEndTimePart = 1u << 6,
  kNotePointLabel = 1u << 7,     // a label line whose start and end are the same time
  kNoteFrequencyLine = 1u << 8,  // the label line's frequency line, which follows it, passed over
};

// One record as read: its span, the line its start field's text begins on (from 1), and the
// eRecordNote bits of its text. A label line (Audacity's "start<TAB>end<TAB>label") also gives
// its label, as the file's bytes.
struct sCutListRecord {
  sCRange span;
  std::int64_t line = 0;
  unsigned notes = 0;
  bool labelLine = false;
  std::string label;
};

// How a read of the whole cut list ended.
struct sCutListEnd {
  bool readFailed = false;           // a read error, which is not the end of the list
  std::int64_t droppedTextLine = 0;  // where text that no comma follows begins; 0 if none
};

class CutListReader;

// The records of a cut list, read in file order from the source. A record is "start,end" up to
// the line feed, its start field running on to the next comma; or, where a line that begins a
// record has a tab before any comma, Audacity's label line "start<TAB>end", then the line feed
// or a tab and a label of any text. A field that opens with a colon time ("1:30", "1:02:03.5")
// is that time in seconds; any other is read as atof reads it. A start field cut off by the
// end of the file is dropped (its line is given back when it holds more than white space); an
// end field cut off by it is still used. A UTF-8 byte order mark at the start is skipped; after
// a UTF-16 one each 16-bit unit is read as the byte the same text has in 8 bits, any other
// character as a byte that ends a number. A field keeps at most its first 64 KiB, so memory
// stays bounded whatever the file holds.
class CutListRecords {
 public:
  explicit CutListRecords(ByteSource& source);
  ~CutListRecords();
  CutListRecords(const CutListRecords&) = delete;
  CutListRecords& operator=(const CutListRecords&) = delete;

  // The next record; false at the end of the list or on a read error (see Ending).
  bool Next(sCutListRecord& record);

  // How the list ended, once Next has returned false.
  const sCutListEnd& Ending() const { return ending_; }

 private:
  bool ReadAnyRecord(sCutListRecord& record);  // any record, read field by field
  bool Fail();                                 // ends the list on a read error

  std::unique_ptr<CutListReader> reader_;
  std::string start_;  // a start field read in pieces (a label line's, a joined line's)
  sCutListEnd ending_;
  bool done_ = false;
};

// Hands every record of the source to onRecord, in file order, and says how the list ended.
template <typename OnRecord>
sCutListEnd ForEachCutListRecord(ByteSource& source, OnRecord&& onRecord) {
  CutListRecords records(source);
  sCutListRecord record;
  while (records.Next(record)) onRecord(record);
  return records.Ending();
}

// Prints "cFrom = " and "cTo = " lines for every span, numbers as the default stream format.
void EchoCutList(const SpanList& spans, Report& report);

// Opens the cut list: a regular file only, so that a FIFO or a device is refused at once, by
// the run and the dry run alike, rather than waited on. Returns the cut-list message with the
// name and the reason when it cannot be opened.
StageResult OpenCutList(const std::string& cutListName, FileStream& cutList);

// The job's cut-list stage: opens the cut list, hands each record to onRecord in file order and
// closes it. Returns the cut-list message when the file cannot be opened or read (a read error
// is not the end of the list), else none, with the way the list ended in ending.
template <typename OnRecord>
StageResult RunCutListStage(const std::string& cutListName, OnRecord&& onRecord,
                            sCutListEnd& ending) {
  FileStream cutList;
  if (StageResult failed = OpenCutList(cutListName, cutList)) return failed;
  FileBytes bytes(cutList.get());
  ending = ForEachCutListRecord(bytes, onRecord);
  CloseFileStream(cutList);
  if (ending.readFailed) return sFailure(kMsgKtlOpenFailed, cutListName, bytes.LastError());
  return std::nullopt;
}
