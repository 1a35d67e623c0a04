// What the console can say about the input's header, from its layout: why the plain form
// refused a file that skipping its chunks would read, and the dry run's listing of the chunks
// passed over and of where the audio lies. The lines are UTF-8, made of the message table's
// header texts with ASCII numbers and chunk ids between them.
#pragma once

#include <string>
#include <vector>

#include "splice/messages.h"
#include "splice/riff_chunks.h"

// A chunk id as the console may show it: every byte that is not printable ASCII as '?', so that
// a hostile id cannot put control characters or broken text on the console.
std::string ShownId(const std::string& id);

// One line saying why the plain form refused the file and that -s reads it, as UTF-8; empty
// when the layout has no refusal a walk would read (layout.refusal is kNone).
std::string RefusalHintText(const sHeaderLayout& layout);

// The dry run's lines about the header, as UTF-8: the form where it is RF64 or BW64, each
// chunk passed over with its offset and size (the first kMaxListedChunks, then how many more),
// and where the audio lies.
std::vector<std::string> HeaderListingLines(const sHeaderLayout& layout);
