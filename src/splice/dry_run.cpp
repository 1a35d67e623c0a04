#include "splice/dry_run.h"

#include <cstdio>
#include <vector>

#include "platform/platform.h"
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

// What the dry run keeps of a record besides its span, for its own lines only.
struct sRecordText {
  std::int64_t line;
  unsigned notes;
};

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
bool ReportSpan(const sCRange& span, const sRecordText& text, const sWaveFormat& format,
                std::int64_t audioBytes) {
  const sUnits units = UnitsOf(format);
  const std::int64_t start = SpanStartBytes(span, format);
  const std::int64_t length = SpanLengthBytes(span, format);
  PrintMessageLine(std::to_string(text.line) + DryRunText(kDrySpanLine) +
                   UnitsAndSeconds(start, units) + DryRunText(kDryLengthOf) +
                   UnitsAndSeconds(length, units) + DryRunText(kDrySecondsEnd));
  bool noted = false;
  for (const sNoteText& note : kTextNotes) {
    if ((text.notes & note.bit) == 0) continue;
    PrintMessageLine(DryRunText(note.text));
    noted = true;
  }
  if (const std::optional<eDryRunText> place = PlaceNote(start, length, audioBytes)) {
    PrintMessageLine(DryRunText(*place));
    noted = true;
  }
  return noted;
}

void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes) {
  const std::int64_t fileBytes = SaturatingAdd(WaveHeaderBytes(format), dataBytes);
  PrintMessageLine(
      DryRunText(kDryOutputLabel) + FormatCutSeconds(SecondsOf(dataBytes, UnitsOf(format))) +
      DryRunText(kDryOutputSeconds) + std::to_string(fileBytes) + DryRunText(kDryOutputBytes));
}

}  // namespace

StageResult ReportCutList(sSpliceJob& job, bool& noted) {
  FileStream cutList = OpenTextFileForReading(job.cutListName);
  if (!cutList) return kMsgKtlOpenFailed;
  std::vector<sRecordText> texts;
  const sCutListEnd ending = ReadCutListRecords(cutList.get(), [&](const sCutListRecord& record) {
    job.spans.push_back(record.span);
    job.dataBytes = SaturatingAdd(job.dataBytes, SpanLengthBytes(record.span, job.format));
    texts.push_back({record.line, record.notes});
  });
  CloseFileStream(cutList);
  if (ending.readFailed) return kMsgKtlOpenFailed;
  EchoCutList(job.spans);

  const std::int64_t audioBytes = LocateAudio(job).audioBytes;
  std::size_t index = 0;
  for (const sCRange& span : job.spans) {
    if (ReportSpan(span, texts[index++], job.format, audioBytes)) noted = true;
  }
  if (ending.droppedTextLine > 0) {
    PrintMessageLine(std::to_string(ending.droppedTextLine) + DryRunText(kDryTailDropped));
    noted = true;
  }
  ReportOutput(job.format, job.dataBytes);
  if (!FitsInRiff(job.format, job.dataBytes)) return kMsgOutputTooLarge;
  // The checks a run makes before it writes anything, so that the dry run ends as it would.
  if (!NameCanBeReplaced(job.outputName)) return kMsgOutputOpenFailed;
  return std::nullopt;
}
