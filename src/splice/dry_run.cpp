#include "splice/dry_run.h"

#include <cstdio>
#include <optional>

#include "platform/utf8.h"
#include "splice/record_notes.h"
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

sUnits ShownUnitsOf(const sWaveFormat& format) {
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
bool ReportSpan(const sUnitSpan& span, const sStoredRecord& record, const sFormNotes& form,
                const sUnits& units, const sSpanRule& rule, Report& report) {
  const std::int64_t start = UnitBytes(span.start, rule);
  const std::int64_t length = UnitBytes(span.count, rule);
  std::string line = std::to_string(record.line) + DryRunText(kDrySpanLine) +
                     UnitsAndSeconds(start, units) + DryRunText(kDryLengthOf) +
                     UnitsAndSeconds(length, units) + DryRunText(kDrySecondsEnd);
  if (record.hasLabel) {
    line += DryRunText(kDryLabel) + ShownLabel(record.label) + DryRunText(kDryLabelEnd);
  }
  report.Line(line);
  ForEachNoteText(record.notes, form, [&](eDryRunText text) { report.Line(DryRunText(text)); });
  return HasNotes(record.notes);
}

void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes, Report& report) {
  const std::int64_t fileBytes = BuildOutputHeader(format, dataBytes).fileBytes;
  report.Line(
      DryRunText(kDryOutputLabel) + FormatCutSeconds(SecondsOf(dataBytes, ShownUnitsOf(format))) +
      DryRunText(kDryOutputSeconds) + std::to_string(fileBytes) + DryRunText(kDryOutputBytes));
}

}  // namespace

void ReportCutList(const sSpliceJob& job, const sFormNotes& form, const RecordStore& plan,
                   const sCutListEnd& ending, Report& report, bool& noted) {
  // The units come from the format once, not once a record.
  const sUnits units = ShownUnitsOf(job.format);
  const SpanUnits spans(job.spans, job.exactUnits, job.rule);
  RecordStore::Reader records(plan);
  sStoredRecord record;
  for (std::size_t index = 0; index < spans.size(); ++index) {
    if (!records.Next(record)) break;
    if (ReportSpan(spans.At(index), record, form, units, job.rule, report)) noted = true;
  }
  if (ending.droppedTextLine > 0) {
    report.Line(std::to_string(ending.droppedTextLine) + DryRunText(kDryTailDropped));
    noted = true;
  }
  ReportOutput(job.format, job.dataBytes, report);
  // A run notes an output without a span or without audio: so does the dry run, under the
  // output's line, so that its status says what --strict would do.
  if (const std::optional<eDryRunText> note = NoteOnOutput(job.spans.size(), job.dataBytes)) {
    report.Line(DryRunText(*note));
    noted = true;
  }
}
