#include "splice/dry_run.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/terminal.h"
#include "platform/utf8.h"
#include "splice/record_notes.h"
#include "splice/saturating.h"
#include "splice/span.h"
#include "splice/wave_format.h"
#include "splice/wave_header.h"

namespace {

// The units of a millionth a double holds as the nearest whole number, rounded once, where that
// rounding is certain: value × 10^6 is the product plus its error exactly (fma), and only where
// that lies too near a half between two units (a tie, or within the error of one) does printf
// decide. Most seconds a dry run shows go this way, at a fraction of printf's cost.
bool MillionthsOf(double value, std::int64_t& units) {
  // nan, infinities and values past a billion seconds are left to printf.
  if (!(value > -1e9 && value < 1e9)) return false;
  const double scaled = value * 1e6;
  const double error = std::fma(value, 1e6, -scaled);
  const double whole = std::floor(scaled);
  const double aboveHalf = (scaled - whole) - 0.5;  // scaled - whole is exact below 2^52
  if (std::fabs(aboveHalf) <= 2 * std::fabs(error) + 0x1p-40) return false;
  units = static_cast<std::int64_t>(whole) + (aboveHalf > 0 ? 1 : 0);
  return true;
}

// The millionths as printf's %.6f shows them with trailing zeros and a trailing point dropped,
// and no minus sign on a zero.
std::string ShownMillionths(std::int64_t units) {
  if (units == 0) return "0";
  const bool negative = units < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string shown = std::to_string(magnitude / 1000000);
  std::uint64_t fraction = magnitude % 1000000;
  if (fraction != 0) {
    int digits = 6;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    const std::string written = std::to_string(fraction);
    shown += '.' + std::string(static_cast<std::size_t>(digits) - written.size(), '0') + written;
  }
  return negative ? "-" + shown : shown;
}

}  // namespace

std::string FormatCutSeconds(double seconds) {
  std::int64_t millionths = 0;
  if (MillionthsOf(seconds, millionths)) return ShownMillionths(millionths);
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

// An entry that gives no span: its line, then its notes; one on the whole list (line 0), its
// notes alone.
void ReportSkippedEntry(const sStoredRecord& record, const sFormNotes& form, Report& report) {
  if (record.line > 0) report.Line(std::to_string(record.line) + DryRunText(kDrySkippedEntry));
  ForEachNoteText(record.notes, form, [&](eDryRunText text) { report.Line(DryRunText(text)); });
}

}  // namespace

void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes, const sOutputChunks& chunks,
                  Report& report) {
  const std::int64_t fileBytes = BuildOutputHeader(format, dataBytes, chunks).fileBytes;
  report.Line(
      DryRunText(kDryOutputLabel) + FormatCutSeconds(SecondsOf(dataBytes, ShownUnitsOf(format))) +
      DryRunText(kDryOutputSeconds) + std::to_string(fileBytes) + DryRunText(kDryOutputBytes));
}

std::string FramesRuleLine(eFramesRule rule) {
  return rule == eFramesRule::kNearest ? "--frames=nearest" : "--frames=truncate";
}

void ReportKeptPieces(const sSpliceJob& job, Report& report) {
  const sUnits units = ShownUnitsOf(job.format);
  for (std::size_t i = 0; i < job.keptPieces.size(); ++i) {
    const sUnitSpan& piece = job.keptPieces[i];
    const std::int64_t length = UnitBytes(piece.count, job.rule);
    report.Line(DryRunText(kDryKeptPiece) + std::to_string(i + 1) + DryRunText(kDryKeptStart) +
                UnitsAndSeconds(UnitBytes(piece.start, job.rule), units) +
                DryRunText(kDryLengthOf) + UnitsAndSeconds(length, units) +
                DryRunText(kDrySecondsEnd) + DryRunText(kDryKeptBytes) + std::to_string(length) +
                DryRunText(kDryOutputBytes));
  }
}

void ReportSplitFile(const std::string& name, std::int64_t fileBytes, Report& report) {
  report.Line(DryRunText(kDryFileLine) + TextFromFileName(name) + DryRunText(kDryFileBytes) +
              std::to_string(fileBytes) + DryRunText(kDryOutputBytes));
}

void ReportManifest(const std::string& name, Report& report) {
  report.Line(DryRunText(kDryManifestLine) +
              (name == "-" ? std::string(UiText(kUiStandardOutput)) : TextFromFileName(name)));
}

void ReportCutList(const sSpliceJob& job, const sFormNotes& form, const RecordStore& plan,
                   const sCutListEnd& ending, Report& report, bool& noted) {
  ReportRecords(job, form, plan, ending, report, noted);
  ReportOutput(job.format, job.dataBytes, job.outputChunks, report);
  if (ReportNoteOnOutput(job.spans.size(), job.dataBytes, report)) noted = true;
}

bool ReportNoteOnOutput(std::size_t spanCount, std::int64_t dataBytes, Report& report) {
  // A run notes an output without a span or without audio: so does the dry run, under the
  // output's line, so that its status says what --strict would do.
  const std::optional<eDryRunText> note = NoteOnOutput(spanCount, dataBytes);
  if (note) report.Line(DryRunText(*note));
  return note.has_value();
}

void ReportRecords(const sSpliceJob& job, const sFormNotes& form, const RecordStore& plan,
                   const sCutListEnd& ending, Report& report, bool& noted) {
  // The units come from the format once, not once a record.
  const sUnits units = ShownUnitsOf(job.format);
  const SpanUnits spans(job.spans, job.exactUnits, job.rule);
  RecordStore::Reader records(plan);
  sStoredRecord record;
  std::size_t index = 0;
  while (index < spans.size() && records.Next(record)) {
    if (record.skipped) {
      ReportSkippedEntry(record, form, report);
      noted = true;
      continue;
    }
    if (ReportSpan(spans.At(index++), record, form, units, job.rule, report)) noted = true;
  }
  // Entries after the last span give no span either.
  while (records.Next(record)) {
    ReportSkippedEntry(record, form, report);
    noted = true;
  }
  if (ending.droppedTextLine > 0) {
    report.Line(std::to_string(ending.droppedTextLine) + DryRunText(kDryTailDropped));
    noted = true;
  }
}
