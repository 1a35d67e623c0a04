// The job's cut-list stage: the list read once, in the form its name gives, into the spans of
// the run, with each record's notes worked out as it is read.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"
#include "splice/byte_source.h"
#include "splice/job_state.h"
#include "splice/list_forms.h"
#include "splice/list_record.h"
#include "splice/record_notes.h"
#include "splice/record_store.h"
#include "splice/report.h"

// Opens the cut list: a regular file only, so that a FIFO or a device is refused at once, by
// the run and the dry run alike, rather than waited on; and learns which file it is. Returns
// the cut-list message with the name and the reason when it cannot be opened or its identity
// cannot be learnt.
StageResult OpenCutList(const std::string& cutListName, FileStream& cutList,
                        sFileIdentity& identity);

// Opens the cut list, hands each record of it, read in the form its name gives, to onRecord in
// file order, and closes it. Returns the cut-list message when the file cannot be opened or
// read (a read error is not the end of the list), else none, with the way the list ended in
// ending and the file's identity in identity.
template <typename OnRecord>
StageResult RunCutListStage(const std::string& cutListName, OnRecord&& onRecord,
                            sCutListEnd& ending, sFileIdentity& identity) {
  FileStream cutList;
  if (StageResult failed = OpenCutList(cutListName, cutList, identity)) return failed;
  FileBytes bytes(cutList.get());
  const std::unique_ptr<CutListRecords> records = ListFormOfName(cutListName).read(bytes);
  ending = ReadEveryRecord(*records, onRecord);
  CloseFileStream(cutList);
  if (ending.readFailed) return sFailure(kMsgKtlOpenFailed, cutListName, bytes.LastError());
  return std::nullopt;
}

// What the stage keeps beside the job's spans.
struct sCutListRead {
  const sListForm* form = nullptr;  // the form the list was read as
  sCutListEnd ending;
  RunNotes notes;  // the run's notes on the list, for standard error
};

// Reads the job's cut list once: keeps every record's span in job.spans and adds its length to
// job.dataBytes, works out its notes once (its text's slips, where it lies in the audio) for
// read.notes and, where a dry run gives plan, keeps them there with the record's line and
// label; then notes text at the end that is no record and an output without audio. Returns
// the cut-list message when the list cannot be opened or read, else none.
StageResult ReadCutList(sSpliceJob& job, sCutListRead& read, RecordStore* plan);
