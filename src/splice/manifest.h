// The manifest of a run: one entry for each piece of audio it wrote (each span of a splice, each
// file of a split, each kept piece of an inverted list), in output order, as JSON Lines, as CSV
// with a header row, or as an Audacity label file of the output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "splice/exact_time.h"
#include "splice/wave_format.h"

// The forms a manifest takes.
enum class eManifestForm {
  kJsonLines,       // one JSON object a line: .jsonl, and every other name
  kCsv,             // a header row, then one row an entry, quoted where needed: .csv
  kAudacityLabels,  // one start<TAB>end<TAB>label line an entry, in the output's seconds: .txt
};

// The form a manifest of this name is written in, by its extension in any case.
eManifestForm ManifestFormOfName(const std::string& name);

// How an input's units become seconds and frames: every value in the manifest is worked out
// from whole units, so none carries a rounding of its own.
struct sManifestScale {
  std::int64_t unitBytes = 0;       // blockAlign: a unit's bytes
  std::int64_t bytesPerSecond = 0;  // sampleRate × blockAlign for frames, byteRate for blocks
  std::int64_t samplesPerUnit = 0;  // 1 for frames, the samples a block holds, 0 where unknown
};

// The scale of an input of this format: frames, or a block codec's blocks and the samples each
// holds where its format chunk says (else frames are left out of its entries).
sManifestScale ManifestScaleOf(const sWaveFormat& format);

// One piece of audio as the manifest describes it.
struct sManifestEntry {
  std::string fileName;  // the output's name, relative to the manifest's folder
  std::int64_t index = 0;  // the record's number in the list from 1, or the kept piece's
  std::string label;       // the record's label as its bytes; empty for none
  std::int64_t sourceStart = 0;  // units into the input's audio (negative: before it)
  std::int64_t units = 0;        // the piece's length, silence outside the audio included
  std::int64_t outputStart = 0;  // units into the output file
  std::string source;            // the input's name
  eFramesRule frames = eFramesRule::kTruncate;
  // Samples since midnight of the piece's first frame, where the input's bext chunk gives its
  // place on the day's timeline (written with -k only); none elsewhere.
  std::optional<std::uint64_t> timeReference;
};

// The text a manifest of the form opens with: CSV's header row (with a time_reference column
// where timeReferences is set), else nothing.
std::string ManifestOpening(eManifestForm form, bool timeReferences);

// The entry as one line of the form, its line feed included. Seconds are units over the rate as
// the shortest decimal that reads back as the same double (the label form: six decimals, as
// Audacity writes them); frames are units times the samples a unit holds, left out (empty in
// CSV) where that is not known.
std::string ManifestLine(eManifestForm form, const sManifestEntry& entry,
                         const sManifestScale& scale, bool timeReferences);

// The double as the shortest decimal that reads back as the same double.
std::string ShortestDecimal(double value);
