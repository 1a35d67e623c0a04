// Where an output's audio came from: the parts of it that hold input audio, each with its place
// in the input and in the output. The chunks that point into the audio (markers, bext's
// TimeReference) are carried through these pieces, and so is anything else that must say
// which input frames an output frame holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "splice/span.h"

// One part of an output that holds input audio, in units: sample frames, or for a block codec
// its blocks. The silence of a span outside the audio holds none and is no piece.
struct sAudioPiece {
  std::int64_t inputStart = 0;   // its first unit's place in the input's audio
  std::int64_t units = 0;        // how many units it holds, at least one
  std::int64_t outputStart = 0;  // its first unit's place in the output's audio
};

// Calls visit with each piece of input audio that an output made of the spans first up to last
// holds, in output order: the whole units of each span's layout that lie in the audio, at the
// place the spans before it in that output (silence included) leave it. A span gives one piece
// or none. Stops at the first call that returns false.
void ForEachAudioPiece(const SpanUnits& units, std::size_t first, std::size_t last,
                       const std::function<bool(const sAudioPiece&)>& visit);
