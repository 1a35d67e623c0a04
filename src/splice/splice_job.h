// One splice run for a base name: header stage, cut-list stage, output stage.
#pragma once

#include <string>

// Splices base name + ".wav" by base name + ".ktl" into base name + "_kt.wav"; where no file has
// the ".wav" or ".ktl" name, the one with ".WAV" or ".KTL" is read instead. Prints the span echo
// and then one message, the failure that ended the run or its completion, and returns that
// message's code (0 written, 1 a file that cannot be opened, read or written, 2 a bad header).
int RunSpliceJob(std::string baseName);
