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

// Opens the cut list and learns which file it is. One found by its default name must be a
// regular file, so that a FIFO or a device there is refused at once rather than waited on; one
// the user named (-c) may also be a pipe, a FIFO, a character device or "-" for standard input,
// read once as a stream (isStream set). Returns the cut-list message with the name and the
// reason when it cannot be opened or its identity cannot be learnt.
StageResult OpenCutList(const std::string& cutListName, bool named, FileStream& cutList,
                        bool& isStream, sFileIdentity& identity);

// What the job's reader needs of the run beyond the list's bytes: the input's name, its rate and
// how many samples its audio holds, once its header is read.
sListContext ListContextOf(const sSpliceJob& job);

// How the read of a list that the source gave ended, as the stage ends: the form's refusal of
// the source or, on a read error, readFailure with the source's reason, both for name; else none.
StageResult ListReadResult(const sCutListEnd& ending, const std::string& name,
                           const ByteSource& source, eMessage readFailure);

// Hands each record of the job's cut list, read in the form given, to onRecord in file order:
// from the cut list, which it opens (see OpenCutList) and closes, or for a form read from the
// input itself, from the job's open input. Returns the cut-list message when the list cannot be
// opened or read (a read error is not the end of the list), the input's read failure or the
// form's refusal for a form read from the input, else none, with the way the list ended in
// ending and the list's identity in identity (none for a form read from the input).
template <typename OnRecord>
StageResult RunCutListStage(const sSpliceJob& job, const sListForm& form, OnRecord&& onRecord,
                            sCutListEnd& ending, sFileIdentity& identity) {
  const sListContext context = ListContextOf(job);
  if (form.source == eListSource::kInput) {
    FileBytes bytes(job.input.get());
    ending = ReadEveryRecord(*form.read(bytes, context), onRecord);
    return ListReadResult(ending, job.inputName, bytes, kMsgWavReadFailed);
  }
  FileStream cutList;
  bool isStream = false;
  if (StageResult failed =
          OpenCutList(job.cutListName, job.cutListNamed, cutList, isStream, identity)) {
    return failed;
  }
  std::unique_ptr<ByteSource> bytes;
  if (isStream) {
    bytes.reset(new StreamBytes(cutList.get()));
  } else {
    bytes.reset(new FileBytes(cutList.get()));
  }
  const std::unique_ptr<CutListRecords> records = form.read(*bytes, context);
  ending = ReadEveryRecord(*records, onRecord);
  CloseFileStream(cutList);
  return ListReadResult(ending, job.cutListName, *bytes, kMsgKtlOpenFailed);
}

// The form the job's cut list is read as: the one the run chose, else the one its name gives.
inline const sListForm& ListFormOfJob(const sSpliceJob& job) {
  return job.listForm != nullptr ? *job.listForm : ListFormOfName(job.cutListName);
}

// What the stage keeps beside the job's spans.
struct sCutListRead {
  // Set before the read: the spans are taken out of the audio (--invert), so where one lies
  // outside the audio is nothing to note (it takes out less, and adds no silence), and the note
  // on the output waits for the pieces kept.
  bool spansRemoved = false;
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
