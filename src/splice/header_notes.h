// What the console can say about the input's header, from its layout: why the plain form
// refused a file that skipping its chunks would read, and the dry run's listing of the chunks
// passed over and of where the audio lies. The texts are UTF-8; the numbers and chunk ids put
// between them are ASCII, so the same lines come out in Shift_JIS once the table holds those.
#pragma once

#include <string>
#include <vector>

#include "splice/riff_chunks.h"

// The pieces the hint and listing lines are made of, in the order the comments give.
enum eHeaderText {
  kHintChunkOpen,          // before the chunk id of a chunk the plain form met
  kHintBeforeFormatClose,  // after it, for a chunk between "WAVE" and the format chunk
  kHintBeforeDataClose,    // after it, for a chunk between the format and data chunks
  kHintWideFormClose,      // after the form id of an RF64 or BW64 file
  kHintPadAfterFormat,     // a whole line: the pad byte after an odd-sized format chunk
  kListForm,               // before the form id, in a listing of a 64-bit form
  kListSkippedOpen,        // id, kListSkippedAt, offset, kListSizeOf, size, kListBytes
  kListSkippedAt,
  kListSizeOf,
  kListBytes,
  kListMoreOpen,  // the count of chunks passed over but not listed, kListMoreClose
  kListMoreClose,
  kListAudioAt,  // offset, kListAudioFor, bytes, kListBytes
  kListAudioFor,
  kHeaderTextCount
};

// The UTF-8 text of one piece.
const char* HeaderText(eHeaderText text);

// One line saying why the plain form refused the file and that -s reads it, as UTF-8; empty
// when the layout has no refusal a walk would read (layout.refusal is kNone).
std::string RefusalHintText(const sHeaderLayout& layout);

// The dry run's lines about the header, as UTF-8: the form where it is RF64 or BW64, each
// chunk passed over with its offset and size (the first kMaxListedChunks, then how many more),
// and where the audio lies.
std::vector<std::string> HeaderListingLines(const sHeaderLayout& layout);
