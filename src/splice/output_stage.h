// The output stage: where the job's output goes (a file replaced whole, or standard output),
// and the checks made before anything is written; the copy itself is span_copy's.
#pragma once

#include <string>
#include <vector>

#include "platform/replace.h"
#include "splice/job_state.h"
#include "splice/report.h"
#include "splice/span_copy.h"
#include "splice/wave_header.h"

// The checks made before anything is written on every name a run will write (outputs: its
// output files, not "-"), with the job's input and cut list open or read: a name that leads to
// the input or the cut list, told by identity (a second name, another spelling, a folder
// reached two ways, a link on the input's side), or to the same file as another of the
// outputs; a socket; a name no file can have (a folder's, one too long for its folder); a name
// the system cannot look at. A link at a name is no such file: the link itself is replaced,
// and a device or FIFO is written into, but for the names before streamsFrom (a split's files,
// which are put in place together by renames only), where it is refused as no regular file.
// Returns the output-open message with the name and a detail saying which file it is the same
// as, or the reason, else none.
StageResult CheckOutputNames(const sSpliceJob& job, const std::vector<std::string>& outputs,
                             std::size_t streamsFrom = 0);

// The checks made before anything is written, by the run and the dry run alike: the output
// must fit the header's size fields, and its name (with the run's manifest, job.manifestName)
// pass CheckOutputNames. Returns the message that refuses it, else none.
StageResult CheckOutputCanBeWritten(const sSpliceJob& job);

// The same checks for the header the output is to start with, built once for the run.
StageResult CheckOutputCanBeWritten(const sSpliceJob& job, const sOutputHeader& header);

// Writes job.outputName: the header and every span in list order, then closes the input and
// moves the output into place (a device or a FIFO at the name, and standard output for "-",
// are written into as streams instead). Tells report how far the copy has come; prints nothing itself.
// Returns none once the whole output stands under its name on the disk, else what stopped it:
// the checks above, the output cannot be created or written whole, or the input cannot be read.
// An incomplete output file is removed.
StageResult WriteSplicedWave(sSpliceJob& job, Report& report);

// Copies header and then the pieces first up to last of the copier's units into the sink, and
// after them the pad byte a header that pads every chunk (-k) puts after audio of odd size.
sCopyEnd CopyOutput(SpanCopier& copier, const sOutputHeader& header, std::size_t first,
                    std::size_t last, ByteSink& sink, Report& report);

// What a commit that ended so means for the stage: none once the files stand under their names,
// else the write failure (a file or a folder could not be forced) or the output message (a
// rename was refused), each with the name and the reason failed gives.
StageResult CommitResult(eCommit ended, const sReplacement& failed);
