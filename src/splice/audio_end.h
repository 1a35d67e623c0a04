// The end of the audio as a time: where a record ends that its form says runs to the end (a CUE
// sheet's last track, a LosslessCut row without an end, the last of the input's markers).
#pragma once

#include <cstdint>

#include "splice/exact_time.h"
#include "splice/list_record.h"
#include "splice/span.h"
#include "splice/wave_format.h"

// The audio's end, worked out once a run: its last whole unit (frame, or block for a block
// codec) as the exact time it lies at and as the double nearest it.
struct sAudioEnd {
  bool counted = false;  // the format counts units at a positive rate
  std::int64_t units = 0;
  double seconds = 0;
  sExactTime exact;
  sSpanRule rule;
};

// The end of audioBytes of audio of the format.
sAudioEnd AudioEndOf(const sWaveFormat& format, std::int64_t audioBytes);

// Ends the record at the end of the audio: exactTo exactly there, cTo the double nearest it,
// or the first double above it where the truncating rule would cut the span one unit short of
// it, so that under either rule the span ends with the audio's last unit and adds no silence.
// A format that counts no units gives the record an end equal to its start.
void EndAtAudioEnd(const sAudioEnd& end, sCutListRecord& record);
