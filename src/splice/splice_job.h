// One splice run for a base name: header stage, cut-list stage, output stage.
#pragma once

#include <string>

#include "splice/report.h"
#include "splice/run_options.h"
#include "splice/run_outputs.h"

// Splices base name + ".wav" by base name + ".ktl" (or by options.cutListName where it is set)
// into base name + "_kt.wav"; where no file has the ".wav" or ".ktl" name, the one with ".WAV" or
// ".KTL" is read instead, and where the file name as given (argument) names a file whose name
// ends in ".wav" in any case, that file is the input. Prints the span echo, the cut list's notes as diagnostics, and then
// one message, the failure that ended the run or its completion, and returns that message's
// code (0 written, 1 a file that cannot be opened, read or written, 2 a bad header). With
// options.strict a run with a note writes nothing and returns 3 (kResultNoted) after the echo
// and the notes, without a message, unless writing would certainly fail.
//
// With options.dryRun it reads the header and the cut list as a run does and prints what a run
// would print before writing (the failure, or the span echo), then each span's line, start and
// length with notes on slips, the output's length, and the failure a run would end with on
// writing it, if it can be told without writing. It writes nothing, and returns the run's
// failure code, else 3 (kResultNoted) when a span has a note, else 0.
//
// With --split each piece of the output (each record, or each kept piece with --invert) is a
// file of its own, all of them written as one set; with --invert the output is the audio outside
// every span; outputs, where given, is the run's manifest and checks across its inputs, to which
// an input adds its entries once its outputs stand. With --no-clobber an input any of whose
// outputs is there already is passed over with a note, writing nothing, and returns 0.
int RunSpliceJob(const std::string& baseName, const sRunOptions& options, Report& report,
                 const std::string& argument = "", RunOutputs* outputs = nullptr);

// Ends a run's part that is no input's (the checks before the first input, the manifest after
// the last): prints the failure's message and its detail where there is one, lets a signal held
// since a rename end the process once they are out, and returns the exit code.
int EndRun(const StageResult& failed, Report& report);
