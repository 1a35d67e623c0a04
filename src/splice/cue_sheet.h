// CUE sheets as cut lists: each audio track of the sheet a span, its TITLE the label.
#pragma once

#include <memory>
#include <string>

#include "splice/byte_source.h"
#include "splice/list_record.h"

// The audio tracks of a CUE sheet in sheet order. Each "TRACK nn AUDIO" runs from its
// "INDEX 01 MM:SS:FF" (75 frames a second) to the next track's INDEX 01 in the same FILE, and
// the last of a FILE to the end of the audio; INDEX 00 (the pregap) and the other indexes are
// passed over, as are PERFORMER, REM and every other command. A track's TITLE (quoted) is its
// label; the record's line is its INDEX 01's. Where the sheet has several FILE lines, only the
// tracks of those that name the input (inputName's last path component, compared with the
// FILE's after its last '/' or '\' without regard to case) are used, and where none names it,
// that is noted and no track is used; with one FILE line its tracks are used whatever it names.
// A track without INDEX 01 is noted and gives no span (the track before it then runs to the
// next INDEX 01); a time of 60 seconds or 75 frames or more is noted and counts as it stands.
std::unique_ptr<CutListRecords> ReadCueSheetRecords(ByteSource& source,
                                                    const std::string& inputName);
