// The end of the audio as a time: where a record ends that its form says runs to the end (a CUE
// sheet's last track, a LosslessCut row without an end, the last of the input's markers).
#pragma once

#include <cstdint>

#include "splice/exact_time.h"
#include "splice/list_record.h"
#include "splice/span.h"

// The audio's end, worked out once a run: its last whole unit (frame, or block for a block
// codec) as a count, as the exact time it lies at and as the double nearest that.
struct sAudioEnd {
  bool counted = false;  // the rule counts units at a positive rate
  std::int64_t units = 0;
  double seconds = 0;
  sExactTime exact;
};

// The end of the rule's audio.
sAudioEnd AudioEndOf(const sSpanRule& rule);

// Ends the record at the end of the audio, as the echo shows it and the nearest rule reads it:
// cTo the double nearest the end, exactTo the end exactly.
void EndAtAudioEnd(const sAudioEnd& end, sCutListRecord& record);

// The units of a record that runs to the end of the audio: from its start's unit by the rule up
// to the audio's last unit, exactly, under either rule (the truncating rule's length, truncated
// apart from its start, can fall a unit short of it), and none where it starts after it.
sUnitSpan UnitsToAudioEnd(const sCutListRecord& record, const sAudioEnd& end,
                          const sSpanRule& rule);
