// The RIFF WAVE header: read in the plain form ("RIFF" size "WAVE", "fmt " chunk, then "data"
// chunk directly after it), or, on request, by walking the chunk list of any writer's file;
// written in the plain form, or as RF64 where the output passes RIFF's 4 GiB.
#pragma once

#include <cstdint>

#include "splice/byte_source.h"
#include "splice/report.h"
#include "splice/riff_chunks.h"
#include "splice/wave_format.h"

// Reads and checks the header at the start of the input. A file in the plain form is read as
// that form says; with options.skipChunks, a file the plain form refuses is read by walking
// its chunk list (WalkChunks). Prints nothing; returns the message that ends the run: the
// tag's format error for a bad or missing tag, the read failure for a read error, or none.
// The layout says where the audio lies. Where the plain form refuses a file that a walk reads,
// layout.refusal says what the plain form met, with or without the option; without it the
// rest of the layout is then what the walk found, and the refusal stands.
StageResult ReadWaveHeader(ByteSource& input, const sHeaderOptions& options, sWaveFormat& format,
                           sHeaderLayout& layout);

// Writes the output header for a data chunk of dataBytes into header, which holds
// OutputHeaderBytes(format, dataBytes) bytes; the copy sends it out with the first piece of the
// body. The plain form while the sizes fit in RIFF, else RF64 (WriteRf64Header). dataBytes must
// pass FitsInRf64.
void WriteWaveHeader(unsigned char* header, const sWaveFormat& format, std::int64_t dataBytes);

// Writes the RF64 form into header, which holds Rf64HeaderBytes(format) bytes: "RF64"
// 0xFFFFFFFF "WAVE", a ds64 chunk with the 64-bit sizes, the format chunk as the input had it,
// and "data" 0xFFFFFFFF.
void WriteRf64Header(unsigned char* header, const sWaveFormat& format, std::int64_t dataBytes);
