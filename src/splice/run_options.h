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
                                      // of the cut list's form
};
