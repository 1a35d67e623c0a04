// Subtitles as cut lists: SRT (SubRip) and WebVTT, each cue a span and its text the label.
#pragma once

#include <memory>

#include "splice/byte_source.h"
#include "splice/list_record.h"

// The cues of an SRT file in file order. A cue is a block of lines up to a blank line: its
// number (which may be missing), the time line "HH:MM:SS,mmm --> HH:MM:SS,mmm" (a '.' for the
// ',' too, hours of any number of digits, anything after the end time passed over), then its
// text lines, joined by one space into the label. The record's line is the time line's. A block
// without a time line, or whose times cannot be read or run backwards, gives no span and is
// noted; a time line straight after a cue's text starts the next cue, a number line before it
// taken as that cue's number.
std::unique_ptr<CutListRecords> ReadSrtRecords(ByteSource& source);

// The cues of a WebVTT file in file order: after the "WEBVTT" line and its header block, blocks
// up to a blank line; NOTE, STYLE and REGION blocks are passed over; a cue has an optional
// identifier line, the timing line "[HH:]MM:SS.mmm --> [HH:]MM:SS.mmm" and its settings (passed
// over), then its text lines, whose tags ("<v Speaker>", "<b>", "<00:01.000>") are taken out
// and whose character references are decoded ("&amp;", "&lt;", "&gt;", "&nbsp;" as a space,
// numeric ones), joined by one space into the label. A file whose first line is not "WEBVTT"
// is noted and read all the same; slips in a cue are as SRT's.
std::unique_ptr<CutListRecords> ReadWebVttRecords(ByteSource& source);
