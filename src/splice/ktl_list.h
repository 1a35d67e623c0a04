// The tool's own cut-list form, .ktl: one "start,end" record per span, times in seconds.
#pragma once

#include <memory>

#include "splice/byte_source.h"
#include "splice/list_record.h"

// Ways a record's text is not two plain numbers or times separated by a comma, as bits.
enum eKtlNote : unsigned {
  kKtlJoinedLine = 1u << 0,  // its start field runs over a line end: a line without a comma
  kKtlStartNoNumber = 1u << 1,
  kKtlStartTextAfter = 1u << 2,
  kKtlEndNoNumber = 1u << 3,
  kKtlEndTextAfter = 1u << 4,
  kKtlStartTimePart = 1u << 5,  // a colon time with minutes or seconds of 60 or more
  kKtlEndTimePart = 1u << 6,
  kKtlPointLabel = 1u << 7,     // a label line whose start and end are the same time
  kKtlFrequencyLine = 1u << 8,  // the label line's frequency line, which follows it, passed over
};

// The texts of the eKtlNote bits, in the order they are shown: the start field's, the end
// field's, the span's place, then the frequency line; a point label in place of "empty".
extern const sFormNotes kKtlNotes;

// The records of a .ktl list, read in file order from the source (see ListText for its bytes).
// A record is "start,end" up to the line feed, its start field running on to the next comma; or,
// where a line that begins a record has a tab before any comma, Audacity's label line
// "start<TAB>end", then the line feed or a tab and a label of any text, and the frequency line
// that may follow it. A field that opens with a colon time ("1:30", "1:02:03.5") is that time
// in seconds; any other is read as atof reads it. A start field cut off by the end of the file
// is dropped (its line is given back when it holds more than white space); an end field cut off
// by it is still used.
std::unique_ptr<CutListRecords> ReadKtlRecords(ByteSource& source);
