#include "splice/cut_list.h"

#include "splice/saturating.h"
#include "splice/span.h"

StageResult OpenCutList(const std::string& cutListName, FileStream& cutList) {
  sSystemError error;
  cutList = OpenRegularFileForReading(cutListName, error);
  if (!cutList) return sFailure(kMsgKtlOpenFailed, cutListName, error);
  return std::nullopt;
}

StageResult ReadCutList(sSpliceJob& job, sCutListRead& read, RecordStore* plan) {
  read.form = &ListFormOfName(job.cutListName);
  const sFormNotes& form = *read.form->notes;
  const std::int64_t audioBytes = LocateAudio(job).audioBytes;
  // The format's frame rule is worked out once for the list, not once a record.
  const sSpanRule rule = SpanRuleOf(job.format);
  StageResult failed = RunCutListStage(
      job.cutListName,
      [&](const sCutListRecord& record) {
        job.spans.push_back(record.span);
        const std::int64_t length = SpanLengthBytes(record.span, rule);
        job.dataBytes = SaturatingAdd(job.dataBytes, length);
        const std::int64_t start = SpanStartBytes(record.span, rule);
        const sRecordNotes notes = NotesOnRecord(record.notes, start, length, audioBytes);
        if (plan != nullptr) plan->Add(record, notes);
        if (!HasNotes(notes)) return;
        ForEachNoteText(notes, form, [&](eDryRunText text) { read.notes.Add(record.line, text); });
      },
      read.ending);
  if (failed) return failed;
  if (read.ending.droppedTextLine > 0) read.notes.Add(read.ending.droppedTextLine, kDryNoteTailDropped);
  if (const std::optional<eDryRunText> note = NoteOnOutput(job.spans.size(), job.dataBytes)) {
    read.notes.Add(0, *note);
  }
  return std::nullopt;
}
