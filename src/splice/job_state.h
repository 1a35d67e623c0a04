// What one splice run holds from stage to stage. It sits below the job and its stages, so each
// stage can take the run's state without knowing the job.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "splice/riff_chunks.h"
#include "splice/span.h"
#include "splice/wave_format.h"
#include "splice/wave_header.h"

struct sListForm;

// What one run owns; anything still held is released when the job goes away, on every path.
struct sSpliceJob {
  std::string inputName;
  std::string cutListName;
  const sListForm* listForm = nullptr;  // the form the cut list is read as; null: by its name
  bool cutListNamed = false;  // the user named the cut list (-c), which may then be a stream
  std::string outputName;
  // The run's manifest, which the output checks look at with the outputs (CheckOutputNames);
  // empty where there is none or it goes to standard output.
  std::string manifestName;
  FileStream input;
  // The files the run reads, as the output names are told apart from them: by identity, not by
  // how their names are spelt.
  sFileIdentity inputIdentity;
  sFileIdentity cutListIdentity;
  sHeaderOptions headerOptions;
  sWaveFormat format;
  sHeaderLayout layout;  // where the input's audio lies, once its header is read
  sSpanRule rule;  // the input's span rule, worked out once its header is read
  SpanList spans;
  UnitCorrections exactUnits;  // the spans whose exact times move their units (nearest rule)
  // With --invert, once the echo and the notes are out: the pieces of audio the list keeps,
  // in the storage the spans had (spans is then empty), which every later step writes.
  UnitSpanList keptPieces;
  bool inverted = false;
  std::int64_t dataBytes = 0;  // the audio bytes of the output: the spans', or the kept pieces'
  sOutputChunks outputChunks;  // what the output header carries past fmt and data (-k)
};

// The pieces the output is made of, in units: the spans as the rule cuts them, or where the
// list was inverted the pieces it keeps.
inline SpanUnits OutputUnits(const sSpliceJob& job) {
  return job.inverted ? SpanUnits(job.keptPieces, job.rule)
                      : SpanUnits(job.spans, job.exactUnits, job.rule);
}

// Where the input's audio lies: the input's bytes from dataStart for audioBytes.
struct sAudioSource {
  std::FILE* input;
  std::int64_t dataStart;
  std::int64_t audioBytes;
};

// The input's audio once its header has been read, where the header reader found it.
inline sAudioSource LocateAudio(const sSpliceJob& job) {
  return {job.input.get(), job.layout.dataStart, job.layout.audioBytes};
}
