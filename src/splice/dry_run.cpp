#include "splice/dry_run.h"

#include <cstdio>
#include <vector>

#include "splice/cut_list.h"
#include "splice/saturating.h"
#include "splice/span.h"
#include "splice/wave_format.h"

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

const sNoteText kTextNotes[] = {
    {kNoteJoinedLine, kDryNoteJoinedLine},         {kNoteStartNoNumber, kDryNoteStartNoNumber},
    {kNoteStartTextAfter, kDryNoteStartTextAfter}, {kNoteEndNoNumber, kDryNoteEndNoNumber},
    {kNoteEndTextAfter, kDryNoteEndTextAfter},
};

// The note on where a span lies, if it needs one: bytes outside the audio are silence.
std::optional<eDryRunText> PlaceNote(std::int64_t start, std::int64_t length,
                                     std::int64_t audioBytes) {
  if (length <= 0) return kDryNoteEmpty;
  const std::int64_t end = SaturatingAdd(start, length);
  if (end <= 0 || start >= audioBytes) return kDryNoteWhollyOutside;
  if (start < 0 || end > audioBytes) return kDryNotePartlyOutside;
  return std::nullopt;
}

// Prints the span's line and its notes; true when there was a note.
bool ReportSpan(const sCutListRecord& record, const sWaveFormat& format,
                std::int64_t audioBytes, Report& report) {
  const sUnits units = UnitsOf(format);
  const std::int64_t start = SpanStartBytes(record.span, format);
  const std::int64_t length = SpanLengthBytes(record.span, format);
  report.Line(std::to_string(record.line) + DryRunText(kDrySpanLine) +
              UnitsAndSeconds(start, units) + DryRunText(kDryLengthOf) +
              UnitsAndSeconds(length, units) + DryRunText(kDrySecondsEnd));
  bool noted = false;
  for (const sNoteText& note : kTextNotes) {
    if ((record.notes & note.bit) == 0) continue;
    report.Line(DryRunText(note.text));
    noted = true;
  }
  if (const std::optional<eDryRunText> place = PlaceNote(start, length, audioBytes)) {
    report.Line(DryRunText(*place));
    noted = true;
  }
  return noted;
}

void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes, Report& report) {
  const std::int64_t fileBytes = SaturatingAdd(OutputHeaderBytes(format, dataBytes), dataBytes);
  report.Line(
      DryRunText(kDryOutputLabel) + FormatCutSeconds(SecondsOf(dataBytes, UnitsOf(format))) +
      DryRunText(kDryOutputSeconds) + std::to_string(fileBytes) + DryRunText(kDryOutputBytes));
}

}  // namespace

StageResult ReportCutList(const sSpliceJob& job, const sCutListEnd& ending, Report& report,
                          bool& noted) {
  const std::int64_t audioBytes = LocateAudio(job).audioBytes;
  sCutListEnd again;
  // The list was read whole once already; reading it again for the lines keeps the dry run's
  // memory to the run's own.
  const StageResult failed = RunCutListStage(
      job.cutListName,
      [&](const sCutListRecord& record) {
        if (ReportSpan(record, job.format, audioBytes, report)) noted = true;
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
