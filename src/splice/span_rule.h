// The span rule of an input: what its format makes a unit of audio, worked out once a run.
#pragma once

#include <cstdint>

#include "splice/span.h"
#include "splice/wave_format.h"

// The rule for spans of the input with this format and audioBytes of audio, under the frame
// rule given: frames of blockAlign bytes at sampleRate for frame formats, blocks of blockAlign
// bytes at byteRate / blockAlign a second for block codecs (CountsSampleFrames), the signed
// fields as they read, spans that run forward only where the unit has a positive size and
// rate, and the format's silence byte.
sSpanRule SpanRuleOf(const sWaveFormat& format, std::int64_t audioBytes,
                     eFramesRule frames = eFramesRule::kTruncate);
