// A run over a folder's *.wav meets the outputs of the last run over it, X_kt.wav beside X.wav:
// cutting an output by its own name's cut list, which it has not got, is never what was meant.
#pragma once

#include <string>
#include <vector>

#include "splice/report.h"

// For each of the base names of the files given (in the order given, as the command line forms
// them), whether it is the output of an earlier run over the same files: its base name is some
// X + "_kt" (with splitFiles, also a file of X's split: X + "_kt_" + digits, and "_" + anything
// after them), X is also among the base names given, and it has no cut list of its own (its
// base name + ".ktl" or ".KTL").
std::vector<bool> FindEarlierOutputs(const std::vector<std::string>& baseNames,
                                     bool splitFiles = false);

// Prints the diagnostic for a file passed over as an earlier output: the name as given, as
// text, then ": " and kUiEarlierOutputPassedOver.
void ReportEarlierOutput(const std::string& fileName, Report& report);
