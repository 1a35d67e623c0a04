// The split target: one WAVE file for each piece of the output (each span of the list, or each
// piece an inverted list keeps), every one exactly what the splice of that piece alone would
// write, written as one set that appears whole or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "splice/job_state.h"
#include "splice/metadata.h"
#include "splice/record_store.h"
#include "splice/report.h"
#include "splice/wave_header.h"

// The files of one input's split, in output order.
struct sSplitFiles {
  std::string stem;                // the path before each file's number (SplitStem)
  std::vector<std::string> names;  // each piece's file
};

// Names the files of the job's split: one for each piece of its output (OutputUnits), numbered
// from 1, in folder (empty: the input's own), each with its record's label made safe where
// records gives one (null: no labels, as for the pieces an inverted list keeps).
sSplitFiles NameSplitFiles(const sSpliceJob& job, const std::string& baseName,
                           const std::string& folder, const RecordStore* records);

// The checks made before anything is written, by the run and the dry run alike: every file must
// fit its header's size fields, and its name, with the run's manifest (job.manifestName), pass
// the output stage's CheckOutputNames. Returns the message that refuses the split, else none.
StageResult CheckSplitCanBeWritten(const sSpliceJob& job, const sSplitFiles& files,
                                   const sInputMetadata* metadata);

// The header a file of the split starts with: that of the output of piece index alone, with the
// chunks -k carries into it where metadata is given.
sOutputHeader SplitFileHeader(const sSpliceJob& job, std::size_t index,
                              const sInputMetadata* metadata);

// The names in the split's folder that have the form of a file of a split of the same stem
// (IsSplitFileName) and are not among files.names: an earlier split's files, which this one
// leaves as they are. In the order the folder lists them; none where it cannot be read.
std::vector<std::string> EarlierSplitFiles(const sSplitFiles& files);

// Writes the files of the split as one set: each to a private locked temporary file of its own,
// closed once it is whole, so that only a few descriptors stay open, all under the lock of the
// set (replace.h: sSetLock); then all are forced to the disk, renamed in order and each folder
// synced once; with -k (metadata) each file carries its own chunks. Tells report how far the
// whole set has come; closes the input. Returns none once
// every file stands under its name. Before the first rename a failure leaves every earlier file
// as it was and no temporary file: the checks above, a file that cannot be created or written
// whole, the input that cannot be read. A rename that fails after the first has replaced its
// file is reported as diagnostics naming the files replaced and those left as they were, and
// returns the output message with the first that failed.
StageResult WriteSplitWaves(sSpliceJob& job, const sSplitFiles& files,
                            const sInputMetadata* metadata, Report& report);
