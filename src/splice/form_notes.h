// The notes of the cut-list forms other than .ktl: one set of bits and texts that every such
// form's reader sets from, each form using those its grammar can meet.
#pragma once

#include "splice/list_record.h"

// Slips in an entry's text, as bits. Those marked "passed over" make the entry a record that
// gives no span; the others go with the span.
enum eFormNote : unsigned {
  kFormStartUnreadable = 1u << 0,  // passed over
  kFormStartPartOver = 1u << 1,    // a clock part of 60 or more, counted as it stands
  kFormEndUnreadable = 1u << 2,    // passed over
  kFormEndPartOver = 1u << 3,
  kFormCueTimeOver = 1u << 4,      // a CUE time's seconds of 60 or more or frames of 75 or more
  kFormEndBeforeStart = 1u << 5,   // passed over
  kFormMissingField = 1u << 6,     // passed over
  kFormExtraFields = 1u << 7,      // passed over
  kFormNoTimeLine = 1u << 8,       // a subtitle block without its time line: passed over
  kFormNoIndex = 1u << 9,          // a CUE track without INDEX 01: passed over
  kFormOpenQuote = 1u << 10,       // a quoted CSV field the end of the text cuts short
  kFormNotWebVtt = 1u << 11,       // the first line is not "WEBVTT"; the cues are read anyway
  kFormNoFileForInput = 1u << 12,  // of several FILE lines none names the input: every track
  kFormNoRecordingForInput = 1u << 13,  // no line's recording-id is the input's: every line
  kFormPointPastAudio = 1u << 14,       // a marker after the audio: passed over
  kFormPointsCut = 1u << 15,            // more cue points than are read, or fewer than said
};

// The notes that make an entry give no span.
constexpr unsigned kFormPassOverNotes =
    kFormStartUnreadable | kFormEndUnreadable | kFormEndBeforeStart | kFormMissingField |
    kFormExtraFields | kFormNoTimeLine | kFormNoIndex | kFormNoFileForInput |
    kFormNoRecordingForInput | kFormPointPastAudio | kFormPointsCut;

// The texts of the eFormNote bits, in the order they are shown: the start's, the end's, the
// entry's, the span's place, then those on the list as a whole.
extern const sFormNotes kFormNotes;
