#include "splice/cut_list.h"

#include "splice/saturating.h"
#include "splice/span.h"

StageResult OpenCutList(const std::string& cutListName, FileStream& cutList,
                        sFileIdentity& identity) {
  sSystemError error;
  cutList = OpenRegularFileForReading(cutListName, error);
  if (!cutList || !IdentityOfOpenFile(cutList.get(), identity, error)) {
    cutList.reset();
    return sFailure(kMsgKtlOpenFailed, cutListName, error);
  }
  return std::nullopt;
}

StageResult ReadCutList(sSpliceJob& job, sCutListRead& read, RecordStore* plan) {
  read.form = &ListFormOfName(job.cutListName);
  const sFormNotes& form = *read.form->notes;
  const sSpanRule& rule = job.rule;
  const bool exactTimesCount = rule.frames == eFramesRule::kNearest;
  StageResult failed = RunCutListStage(
      job.cutListName,
      [&](const sCutListRecord& record) {
        // Each record's units are worked out once, here; every later step takes them from the
        // span list, where the exact times move them off the doubles' units.
        const sUnitSpan units =
            UnitsOfRecord(record.span, record.exactFrom, record.exactTo, rule);
        if (exactTimesCount && units != UnitsOf(record.span, rule)) {
          job.exactUnits.Add(job.spans.size(), units);
        }
        job.spans.push_back(record.span);
        const std::int64_t length = UnitBytes(units.count, rule);
        job.dataBytes = SaturatingAdd(job.dataBytes, length);
        const std::int64_t start = UnitBytes(units.start, rule);
        const sRecordNotes notes = NotesOnRecord(record.notes, start, length, rule.audioBytes);
        if (plan != nullptr) plan->Add(record, notes);
        if (!HasNotes(notes)) return;
        ForEachNoteText(notes, form, [&](eDryRunText text) { read.notes.Add(record.line, text); });
      },
      read.ending, job.cutListIdentity);
  if (failed) return failed;
  if (read.ending.droppedTextLine > 0) read.notes.Add(read.ending.droppedTextLine, kDryNoteTailDropped);
  if (const std::optional<eDryRunText> note = NoteOnOutput(job.spans.size(), job.dataBytes)) {
    read.notes.Add(0, *note);
  }
  return std::nullopt;
}
