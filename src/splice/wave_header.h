// The RIFF WAVE header in the one rigid form the tool accepts and writes:
// "RIFF" size "WAVE", "fmt " chunk, then "data" chunk directly after it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "splice/report.h"
#include "splice/wave_format.h"

// Reads and checks the header at the start of a stream of fileBytes bytes (its size on disk,
// which bounds what the header may claim). Prints nothing; returns the message that ends the
// run: the tag's format error for a bad or missing tag, the read failure for a read error, or
// none, with the stream at the first audio byte.
StageResult ReadWaveHeader(std::FILE* input, std::int64_t fileBytes, sWaveFormat& format);

// Writes the output header for a data chunk of dataBytes into header, which holds
// WaveHeaderBytes(format) bytes; the copy sends it out with the first piece of the body.
// dataBytes must pass FitsInRiff.
void WriteWaveHeader(unsigned char* header, const sWaveFormat& format, std::int64_t dataBytes);
