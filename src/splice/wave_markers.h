// The input's own markers as a cut list: the cue points and regions that editors and recorders
// keep in a WAVE file's "cue " chunk, with their labels from its LIST "adtl" chunk.
#pragma once

#include <memory>

#include "splice/byte_source.h"
#include "splice/list_record.h"

// The most cue points read; a chunk that says it has more is read up to here and noted. Real
// files have a few hundred at most; this bounds what a hostile chunk can make the reader hold.
constexpr std::uint32_t kMaxCuePoints = 1u << 20;

// The spans the input's markers give, in position order: the chunk list is walked for the first
// "cue " chunk, wherever it stands, and the "adtl" lists. A point's position is its
// dwSampleOffset, in frames at context.sampleRate. Where some point has an "ltxt" entry with a
// length, each such region is a span from its position for its length and the other points give
// none; else each point runs to the next one, the last to the end of the audio. A point at or
// after the end of the audio (context.audioSamples, where known) is noted and gives no span.
// The label is the point's "labl" text, else its "note", up to its first NUL. The record's line
// is the point's number in position order. An input without a "cue " chunk is refused
// (Ending().refusal); a chunk that holds fewer points than it says, or more than kMaxCuePoints,
// is noted and its points read as far as they go.
std::unique_ptr<CutListRecords> ReadWaveMarkerRecords(ByteSource& input,
                                                      const sListContext& context);
