// Lists of times as other programs export them: LosslessCut's CSV and Kaldi's segments file.
#pragma once

#include <memory>

#include "splice/byte_source.h"
#include "splice/list_record.h"

// The segments of LosslessCut's CSV export in file order: one "start,end,name" row each,
// seconds as numbers (or colon times, as its human-readable export writes them); an empty start
// is 0 and an empty end the end of the audio; the name, the label, may be quoted as RFC 4180
// has it ("" for a quote, commas and line ends inside), and columns after it are passed over.
// Blank lines are passed over; a row without an end column, or whose times cannot be read or
// run backwards, gives no span and is noted.
std::unique_ptr<CutListRecords> ReadLosslessCutRecords(ByteSource& source);

// The utterances of a Kaldi segments file in file order: lines of "utterance-id recording-id
// start end" (and optionally a channel, passed over), separated by white space, seconds as
// numbers, an end of -1 the end of the audio (as extract-segments reads it); the utterance-id
// is the label. The lines whose recording-id is the input's base name (inputName's last path
// component without its extension) are used, or every line where the file names one recording
// only; where it names several and none is the input's, that is noted and no line is used.
// A line with fewer fields or more, or whose times cannot be read or run backwards, gives no
// span and is noted.
std::unique_ptr<CutListRecords> ReadKaldiRecords(ByteSource& source, const std::string& inputName);
