#include "splice/dry_run.h"

#include <cstdio>
#include <vector>

#include "platform/terminal.h"
#include "platform/utf8.h"
#include "splice/cut_list.h"
#include "splice/saturating.h"
#include "splice/span.h"
#include "splice/wave_format.h"
#include "splice/wave_header.h"

std::string FormatCutSeconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  std::string shown = text;
  if (shown.find('.') == std::string::npos) return shown;  // inf, nan
  shown.erase(shown.find_last_not_of('0') + 1);
  if (shown.back() == '.') shown.pop_back();
  return shown == "-0" ? "0" : shown;
}

namespace {

// How the spans are counted: frames at sampleRate for frame formats, blocks of blockAlign
// bytes at byteRate for block codecs (as in the span arithmetic).
struct sUnits {
  std::int64_t unitBytes;
  double bytesPerSecond;
  eDryRunText name;
};

sUnits UnitsOf(const sWaveFormat& format) {
  const bool frames = CountsSampleFrames(format);
  // Without a positive rate and size nothing is cut, and no second is shown either.
  const bool counted = format.blockAlign > 0 && (!frames || format.sampleRate > 0);
  const double bytesPerSecond = !counted ? 0
                                : frames
                                    ? static_cast<double>(format.sampleRate) * format.blockAlign
                                    : static_cast<double>(SignedFrom32(format.byteRate));
  return {format.blockAlign, bytesPerSecond, frames ? kDryFrames : kDryBlocks};
}

std::int64_t UnitCount(std::int64_t bytes, const sUnits& units) {
  return units.unitBytes > 0 ? bytes / units.unitBytes : 0;
}

// Seconds of the output that bytes make, at the rate the spans were cut with.
double SecondsOf(std::int64_t bytes, const sUnits& units) {
  return units.bytesPerSecond > 0 ? static_cast<double>(bytes) / units.bytesPerSecond : 0;
}

// "N units (S seconds)" of a start or a length.
std::string UnitsAndSeconds(std::int64_t bytes, const sUnits& units) {
  return std::to_string(UnitCount(bytes, units)) + DryRunText(units.name) +
         FormatCutSeconds(SecondsOf(bytes, units));
}

struct sNoteText {
  unsigned bit;
  eDryRunText text;
};

// The notes on a record's text in the order they are shown: its start field's, then its end
// field's.
const sNoteText kTextNotes[] = {
    {kNoteJoinedLine, kDryNoteJoinedLine},         {kNoteStartNoNumber, kDryNoteStartNoNumber},
    {kNoteStartTextAfter, kDryNoteStartTextAfter}, {kNoteStartTimePart, kDryNoteStartTimePart},
    {kNoteEndNoNumber, kDryNoteEndNoNumber},       {kNoteEndTextAfter, kDryNoteEndTextAfter},
    {kNoteEndTimePart, kDryNoteEndTimePart},
};

// The note on where a span lies, if it needs one: bytes outside the audio are silence.
std::optional<eDryRunText> PlaceNote(std::int64_t start, std::int64_t length,
                                     std::int64_t audioBytes) {
  if (LiesWhollyInAudio(start, length, audioBytes)) return std::nullopt;
  if (length <= 0) return kDryNoteEmpty;
  const std::int64_t end = SaturatingAdd(start, length);
  if (end <= 0 || start >= audioBytes) return kDryNoteWhollyOutside;
  return kDryNotePartlyOutside;
}

// A label as a line can show it: UTF-8 as it stands (Audacity writes UTF-8), and '?' for each
// byte that is no UTF-8 character and for each control character, which must not end the line.
std::string ShownLabel(const std::string& label) {
  std::string shown;
  for (std::size_t i = 0; i < label.size();) {
    const unsigned char lead = static_cast<unsigned char>(label[i]);
    std::size_t length = Utf8SequenceLength(lead);
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= label.size() || (static_cast<unsigned char>(label[i + k]) & 0xC0) != 0x80) {
        length = 0;
      }
    }
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      shown += '?';
      ++i;
      continue;
    }
    shown.append(label, i, length);
    i += length;
  }
  return shown;
}

// Prints the span's line and its notes; true when there was a note.
bool ReportSpan(const sCutListRecord& record, const sUnits& units, const sSpanRule& rule,
                std::int64_t audioBytes, Report& report) {
  const std::int64_t start = SpanStartBytes(record.span, rule);
  const std::int64_t length = SpanLengthBytes(record.span, rule);
  std::string line = std::to_string(record.line) + DryRunText(kDrySpanLine) +
                     UnitsAndSeconds(start, units) + DryRunText(kDryLengthOf) +
                     UnitsAndSeconds(length, units) + DryRunText(kDrySecondsEnd);
  if (record.labelLine) {
    line += DryRunText(kDryLabel) + ShownLabel(record.label) + DryRunText(kDryLabelEnd);
  }
  report.Line(line);
  const sRecordNotes notes = NotesOnRecord(record, start, length, audioBytes);
  for (std::size_t i = 0; i < notes.count; ++i) report.Line(DryRunText(notes.texts[i]));
  return notes.count > 0;
}

void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes, Report& report) {
  const std::int64_t fileBytes = BuildOutputHeader(format, dataBytes).fileBytes;
  report.Line(
      DryRunText(kDryOutputLabel) + FormatCutSeconds(SecondsOf(dataBytes, UnitsOf(format))) +
      DryRunText(kDryOutputSeconds) + std::to_string(fileBytes) + DryRunText(kDryOutputBytes));
}

}  // namespace

sRecordNotes NotesOnRecord(const sCutListRecord& record, std::int64_t start, std::int64_t length,
                           std::int64_t audioBytes) {
  sRecordNotes notes;
  for (const sNoteText& note : kTextNotes) {
    if ((record.notes & note.bit) != 0) notes.texts[notes.count++] = note.text;
  }
  if (std::optional<eDryRunText> place = PlaceNote(start, length, audioBytes)) {
    // A point label is Audacity's mark of a moment: that says more than "empty".
    if (*place == kDryNoteEmpty && (record.notes & kNotePointLabel) != 0)
      place = kDryNotePointLabel;
    notes.texts[notes.count++] = *place;
  }
  if ((record.notes & kNoteFrequencyLine) != 0) notes.texts[notes.count++] = kDryNoteFrequencyLine;
  return notes;
}

std::optional<eDryRunText> NoteOnOutput(std::size_t spanCount, std::int64_t dataBytes) {
  if (spanCount == 0) return kDryNoteNoSpans;
  if (dataBytes == 0) return kDryNoteNoAudio;
  return std::nullopt;
}

void RunNotes::Add(std::int64_t line, eDryRunText text) {
  if (shown_.size() < kShownNotes) {
    shown_.emplace_back(line, text);
  } else {
    ++more_;
  }
}

void RunNotes::Print(const std::string& cutListName, Report& report) const {
  const std::string name = TextFromFileName(cutListName);
  for (const auto& note : shown_) {
    const std::string text = DryRunText(note.second);
    const std::string where = note.first > 0 ? name + ":" + std::to_string(note.first) : name;
    report.Diagnostic(where + ": " + text.substr(text.find_first_not_of(' ')));
  }
  if (more_ > 0) {
    report.Diagnostic(name + ": " + kMoreNotesLabel + std::to_string(more_) + kMoreNotesEnd);
  }
}

StageResult ReportCutList(const sSpliceJob& job, const sCutListEnd& ending, Report& report,
                          bool& noted) {
  const std::int64_t audioBytes = LocateAudio(job).audioBytes;
  // The units and the span rule come from the format once, not once a record.
  const sUnits units = UnitsOf(job.format);
  const sSpanRule rule = SpanRuleOf(job.format);
  sCutListEnd again;
  // The list was read whole once already; reading it again for the lines keeps the dry run's
  // memory to the run's own.
  const StageResult failed = RunCutListStage(
      job.cutListName,
      [&](const sCutListRecord& record) {
        if (ReportSpan(record, units, rule, audioBytes, report)) noted = true;
      },
      again);
  if (failed) return failed;
  if (ending.droppedTextLine > 0) {
    report.Line(std::to_string(ending.droppedTextLine) + DryRunText(kDryTailDropped));
    noted = true;
  }
  ReportOutput(job.format, job.dataBytes, report);
  return std::nullopt;
}
