#include "splice/cut_list.h"

#include "splice/audio_end.h"
#include "splice/saturating.h"
#include "splice/span.h"

StageResult OpenCutList(const std::string& cutListName, bool named, FileStream& cutList,
                        bool& isStream, sFileIdentity& identity) {
  sSystemError error;
  isStream = false;
  cutList = named ? OpenFileOrStreamForReading(cutListName, isStream, error)
                  : OpenRegularFileForReading(cutListName, error);
  if (!cutList || !IdentityOfOpenFile(cutList.get(), identity, error)) {
    cutList.reset();
    return sFailure(kMsgKtlOpenFailed, cutListName, error);
  }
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
  const sSpanRule& rule = job.rule;
  const bool exactTimesCount = rule.frames == eFramesRule::kNearest;
  const sAudioEnd audioEnd = AudioEndOf(rule);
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
        // Each record's units are worked out once, here; every later step takes them from the
        // span list, where the exact times (and the audio's end) move them off the doubles'.
        if (record.toAudioEnd) EndAtAudioEnd(audioEnd, record);
        const sUnitSpan units =
            record.toAudioEnd ? UnitsToAudioEnd(record, audioEnd, rule)
                              : UnitsOfRecord(record.span, record.exactFrom, record.exactTo, rule);
        if ((exactTimesCount || record.toAudioEnd) && units != UnitsOf(record.span, rule)) {
          job.exactUnits.Add(job.spans.size(), units);
        }
        job.spans.push_back(record.span);
        const std::int64_t length = UnitBytes(units.count, rule);
        job.dataBytes = SaturatingAdd(job.dataBytes, length);
        const std::int64_t start = UnitBytes(units.start, rule);
        sRecordNotes notes = NotesOnRecord(record.notes, start, length, rule.audioBytes);
        if (read.spansRemoved && notes.place != ePlace::kEmpty) notes.place = ePlace::kInAudio;
        if (plan != nullptr) plan->Add(record, notes);
        if (!HasNotes(notes)) return;
        ForEachNoteText(notes, form, [&](eDryRunText text) { read.notes.Add(record.line, text); });
      },
      read.ending, job.cutListIdentity);
  if (failed) return failed;
  if (read.ending.droppedTextLine > 0) read.notes.Add(read.ending.droppedTextLine, kDryNoteTailDropped);
  if (read.spansRemoved) return std::nullopt;
  if (const std::optional<eDryRunText> note = NoteOnOutput(job.spans.size(), job.dataBytes)) {
    read.notes.Add(0, *note);
  }
  return std::nullopt;
}
