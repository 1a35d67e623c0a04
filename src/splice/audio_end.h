// The end of the audio as a time: where a record ends that its form says runs to the end (a CUE
// sheet's last track, a LosslessCut row without an end, the last of the input's markers).
#pragma once

#include <cstdint>

#include "splice/exact_time.h"
#include "splice/list_record.h"
#include "splice/span.h"

// The audio's end, worked out once a run: its last whole unit (frame, or block for a block
// codec) as the exact time it lies at and as the double nearest it.
struct sAudioEnd {
  bool counted = false;  // the rule counts units at a positive rate
  std::int64_t units = 0;
  double seconds = 0;
  sExactTime exact;
};

// The end of the rule's audio.
sAudioEnd AudioEndOf(const sSpanRule& rule);

// Ends the record at the end of the audio: exactTo exactly there, which the nearest rule puts
// on the last unit; cTo the double nearest it or, where the truncating rule would cut the span
// short of the last unit from there, the first double above it that it does not, so that under
// either rule the span ends with the audio's last unit and adds no silence. Where the rule
// counts no units the record ends where it starts.
void EndAtAudioEnd(const sAudioEnd& end, const sSpanRule& rule, sCutListRecord& record);
