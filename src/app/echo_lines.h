// The span echo's lines as the console writes them: made in blocks of their own, so that a
// span's two lines cost two copies of a label and two numbers, and no call.
#pragma once

#include <cstddef>
#include <functional>

#include "splice/span.h"

// The largest block of lines MakeEchoBlocks hands over.
constexpr std::size_t kEchoBlockBytes = 64 << 10;

// Makes the echo of the spans, a line kUiEchoFrom and the start and a line kUiEchoTo and
// the end for each, each number as printf("%g") writes it, and hands it to send in order in
// blocks of whole lines of at most kEchoBlockBytes.
void MakeEchoBlocks(const SpanList& spans,
                    const std::function<void(const char* text, std::size_t size)>& send);
