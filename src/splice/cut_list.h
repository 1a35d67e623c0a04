// The cut list: one "start,end" record per span, times in seconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "splice/messages.h"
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

// Ways a record's text is not two plain numbers separated by a comma, as bits.
enum eRecordNote : unsigned {
  kNoteJoinedLine = 1u << 0,  // its start field runs over a line end: a line without a comma
  kNoteStartNoNumber = 1u << 1,
  kNoteStartTextAfter = 1u << 2,
  kNoteEndNoNumber = 1u << 3,
  kNoteEndTextAfter = 1u << 4,
};

// One record as read: its span, the line its start field's text begins on (from 1), and the
// eRecordNote bits of its text.
struct sCutListRecord {
  sCRange span;
  std::int64_t line = 0;
  unsigned notes = 0;
};

// How a read of the whole cut list ended.
struct sCutListEnd {
  bool readFailed = false;           // a read error, which is not the end of the list
  std::int64_t droppedTextLine = 0;  // where text that no comma follows begins; 0 if none
};

// Reads records to the end of the stream and calls onRecord for each in file order. A start
// field cut off by the end of the file is dropped (its line is given back when it holds more
// than white space); an end field cut off by it is still used. A UTF-8 byte order mark at the
// start is skipped; after a UTF-16 one each 16-bit unit is read as the byte the same text has
// in 8 bits, any other character as a byte that ends a number. A field keeps at most its first
// 64 KiB.
sCutListEnd ReadCutListRecords(std::FILE* cutList,
                               const std::function<void(const sCutListRecord&)>& onRecord);

// Reads records as ReadCutListRecords does, appends one span per record and adds each span's
// byte length to dataBytes; nothing else of a record is kept. Returns false on a read error.
bool ReadCutList(std::FILE* cutList, const sWaveFormat& format, SpanList& spans,
                 std::int64_t& dataBytes);

// Prints "cFrom = " and "cTo = " lines for every span, numbers as the default stream format.
void EchoCutList(const SpanList& spans);

// The job's cut-list stage: opens the cut list, reads it whole and closes it. Prints nothing;
// returns the cut-list message when the file cannot be opened or read, else none.
StageResult RunCutListStage(const std::string& cutListName, const sWaveFormat& format,
                            SpanList& spans, std::int64_t& dataBytes);
