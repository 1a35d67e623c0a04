#include "splice/cut_list.h"

#include "splice/audio_end.h"
#include "splice/saturating.h"
#include "splice/span.h"

StageResult OpenCutList(const std::string& cutListName, FileStream& cutList) {
  sSystemError error;
  cutList = OpenRegularFileForReading(cutListName, error);
  if (!cutList) return sFailure(kMsgKtlOpenFailed, cutListName, error);
  return std::nullopt;
}

sListContext ListContextOf(const sSpliceJob& job) {
  sListContext context;
  context.inputName = job.inputName;
  context.sampleRate = job.format.sampleRate;
  context.audioSamples = SampleCount(job.format, job.layout.audioBytes);
  return context;
}

StageResult ListReadResult(const sCutListEnd& ending, const std::string& name,
                           const ByteSource& source, eMessage readFailure) {
  if (ending.refusal) return sFailure(*ending.refusal, name, sSystemError());
  if (ending.readFailed) return sFailure(readFailure, name, source.LastError());
  return std::nullopt;
}

StageResult ReadCutList(sSpliceJob& job, sCutListRead& read, RecordStore* plan) {
  read.form = &ListFormOfJob(job);
  const sFormNotes& form = *read.form->notes;
  const std::int64_t audioBytes = LocateAudio(job).audioBytes;
  // The format's frame rule is worked out once for the list, not once a record.
  const sSpanRule rule = SpanRuleOf(job.format);
  const sAudioEnd audioEnd = AudioEndOf(job.format, audioBytes);
  StageResult failed = RunCutListStage(
      job, *read.form,
      [&](sCutListRecord& record) {
        if (record.skipped) {
          // An entry that gives no span is noted, and kept for the dry run's lines.
          sRecordNotes notes;
          notes.textNotes = record.notes;
          if (plan != nullptr) plan->Add(record, notes);
          ForEachNoteText(notes, form, [&](eDryRunText text) { read.notes.Add(record.line, text); });
          return;
        }
        if (record.toAudioEnd) EndAtAudioEnd(audioEnd, record);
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
