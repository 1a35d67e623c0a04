// The cut list: one "start,end" record per span, times in seconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "splice/messages.h"
#include "splice/span.h"

// Value of a field as atof reads it, in the C locale: the number at its start, 0 if none.
double FieldValue(const std::string& field);

// Reads records to the end of the stream, appends one span per record and adds each span's
// byte length to dataBytes. A start field cut off by the end of the file is dropped; an end
// field cut off by it is still used. A byte order mark at the start is skipped, and a field
// keeps at most its first 64 KiB. Returns false on a read error, which is not an end.
bool ReadCutList(std::FILE* cutList, const sWaveFormat& format, SpanList& spans,
                 std::int64_t& dataBytes);

// Prints "cFrom = " and "cTo = " lines for every span, numbers as the default stream format.
void EchoCutList(const SpanList& spans);

// The job's cut-list stage: opens the cut list, reads it whole and closes it. Prints nothing;
// returns the cut-list message when the file cannot be opened or read, else none.
StageResult RunCutListStage(const std::string& cutListName, const sWaveFormat& format,
                            SpanList& spans, std::int64_t& dataBytes);
