// What the command line asks of every run, handed from the command line to each job.
#pragma once

#include <optional>
#include <string>

#include "splice/exact_time.h"

struct sListForm;

struct sRunOptions {
  bool dryRun = false;      // show what a run would do and write nothing
  bool strict = false;      // a run with any note writes nothing and ends as a noted dry run
  bool skipChunks = false;  // read past the chunks other writers put around fmt and data
  bool keepMetadata = false;  // carry the input's other chunks, each kept true, into the output
  bool quiet = false;       // no echo of the spans (and, the console's part, no progress line)
  std::string cutListName;  // the cut list to read instead of base name + ".ktl"; empty for that
  std::string outputName;   // the output to write instead of base name + "_kt.wav"; "-" for
                            // standard output; empty for the default
  const sListForm* listForm = nullptr;  // the cut list's form (--list-format); null: by its name
  std::optional<eFramesRule> frames;  // --frames: how times become units; none for the default
                                      // of the cut list's form (or of --split and --invert)
  bool split = false;   // one file for each record, or for each kept piece; outputName names
                        // the folder they go in, empty for the input's own
  bool invert = false;  // the audio outside every span, not the spans
  std::string manifestName;  // the manifest of what was written; "-" for standard output; empty
                             // for none
  bool noClobber = false;    // an input any of whose outputs is there already gets nothing
};

// The rule a run's times become units by: the one --frames names; else nearest for --split and
// --invert, whose pieces must tile, and the form's own (listForm) for a splice.
inline eFramesRule FramesRuleOf(const sRunOptions& options, eFramesRule listForm) {
  if (options.frames) return *options.frames;
  return options.split || options.invert ? eFramesRule::kNearest : listForm;
}
