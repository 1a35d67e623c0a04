#include "splice/dry_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/terminal.h"
#include "platform/utf8.h"
#include "splice/digit_chars.h"
#include "splice/little_endian.h"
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

// The writers below put numbers in place in whole words: each may write up to this many bytes
// past the end it returns, which what follows overwrites.
constexpr std::size_t kWriteSlack = 8;

void PutChars(std::uint64_t chars, char* out) {
  PutLe64(reinterpret_cast<unsigned char*>(out), chars);
}

// Writes value in decimal, as std::to_string does; returns the end of what it wrote. Below 10^8
// (every line number, count and second of an ordinary list) the digits are made in one word,
// their leading zeros shifted out, and put in place in one store.
char* WriteDecimal(std::int64_t value, char* out) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  constexpr std::uint64_t kEightDigits = 100000000;
  if (magnitude >= kEightDigits) {
    out = WriteDecimal(static_cast<std::int64_t>(magnitude / kEightDigits), out);
    PutChars(EightDigitChars(static_cast<std::uint32_t>(magnitude % kEightDigits)), out);
    return out + 8;
  }
  if (magnitude == 0) {
    *out = '0';
    return out + 1;
  }
  const std::uint64_t chars = EightDigitChars(static_cast<std::uint32_t>(magnitude));
  // The leading zeros are the low bytes that hold '0'.
  const int zeros = __builtin_ctzll(chars ^ 0x3030303030303030u) / 8;
  PutChars(chars >> (8 * zeros), out);
  return out + (8 - zeros);
}

// The longest text WriteCutSeconds writes: printf's %.6f of a double past 10^56 seconds is cut
// there, as it always was (no count of bytes comes near it).
constexpr std::size_t kCutSecondsMaxChars = 63;

// Writes the millionths as printf's %.6f shows them with trailing zeros and a trailing point
// dropped, and no minus sign on a zero.
char* WriteMillionths(std::int64_t units, char* out) {
  if (units < 0) *out++ = '-';
  const std::uint64_t magnitude =
      units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  out = WriteDecimal(static_cast<std::int64_t>(magnitude / 1000000), out);
  const std::uint32_t fraction = static_cast<std::uint32_t>(magnitude % 1000000);
  if (fraction == 0) return out;
  // The six digits after the point, the first in the lowest byte; its trailing zeros are the
  // top bytes that hold '0'.
  const std::uint64_t digits = std::uint64_t{kDigitPairChars.chars[fraction / 10000]} |
                               std::uint64_t{FourDigitChars(fraction % 10000)} << 16;
  const int kept = 6 - __builtin_clzll((digits ^ 0x303030303030u) << 16) / 8;
  PutChars(std::uint64_t{'.'} | digits << 8, out);
  return out + 1 + kept;
}

// Writes the seconds as the dry run shows them (FormatCutSeconds), at most kCutSecondsMaxChars.
char* WriteCutSeconds(double seconds, char* out) {
  std::int64_t millionths = 0;
  if (MillionthsOf(seconds, millionths)) return WriteMillionths(millionths, out);
  char text[kCutSecondsMaxChars + 1];
  const int written = std::snprintf(text, sizeof text, "%.6f", seconds);
  std::size_t size = written > 0 ? std::min<std::size_t>(written, kCutSecondsMaxChars) : 0;
  if (std::memchr(text, '.', size) != nullptr) {  // not inf or nan: the zeros go
    while (text[size - 1] == '0') --size;
    if (text[size - 1] == '.') --size;
    if (size == 2 && text[0] == '-' && text[1] == '0') {  // no minus on a zero
      text[0] = '0';
      size = 1;
    }
  }
  std::memcpy(out, text, size);
  return out + size;
}

// Writes the seconds that bytes make at bytesPerSecond, the double quotient as WriteCutSeconds
// writes it, at most kCutSecondsMaxChars. The millionths are worked out in whole numbers where
// that is certain to give printf's rounding of the quotient: the exact millionths
// bytes × 10^6 / bytesPerSecond lie further from a half than the quotient's rounding error, at
// most bytes × 10^6 / bytesPerSecond × 2^-53, can carry them. A division is all it costs.
char* WriteSecondsOf(std::int64_t bytes, std::int64_t bytesPerSecond, char* out) {
  constexpr std::int64_t kScaledBytes = std::int64_t{1} << 43;  // bytes × 10^6 below 2^63
  if (bytesPerSecond > 0 && bytes > -kScaledBytes && bytes < kScaledBytes) {
    const std::uint64_t rate = static_cast<std::uint64_t>(bytesPerSecond);
    const std::uint64_t scaled =
        (bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes)) *
        1000000;
    const std::uint64_t twiceRest = 2 * (scaled % rate);
    const std::uint64_t fromHalf = twiceRest > rate ? twiceRest - rate : rate - twiceRest;
    if (fromHalf > (scaled >> 52) + 1) {
      const std::int64_t millionths = static_cast<std::int64_t>(scaled / rate + (twiceRest > rate));
      return WriteMillionths(bytes < 0 ? -millionths : millionths, out);
    }
  }
  return WriteCutSeconds(
      bytesPerSecond > 0 ? static_cast<double>(bytes) / static_cast<double>(bytesPerSecond) : 0,
      out);
}

}  // namespace

std::string FormatCutSeconds(double seconds) {
  char text[kCutSecondsMaxChars + kWriteSlack];
  return std::string(text, WriteCutSeconds(seconds, text));
}

std::string FormatSecondsOf(std::int64_t bytes, std::int64_t bytesPerSecond) {
  char text[kCutSecondsMaxChars + kWriteSlack];
  return std::string(text, WriteSecondsOf(bytes, bytesPerSecond, text));
}

namespace {

// How the spans are counted: frames at sampleRate for frame formats, blocks of blockAlign
// bytes at byteRate for block codecs (as in the span arithmetic).
struct sUnits {
  std::int64_t unitBytes;
  std::int64_t bytesPerSecond;  // 0 where nothing is counted: no second is shown either
  eDryRunText name;
};

sUnits ShownUnitsOf(const sWaveFormat& format) {
  const bool frames = CountsSampleFrames(format);
  // Without a positive rate and size nothing is cut, and no second is shown either.
  const bool counted = format.blockAlign > 0 && (!frames || format.sampleRate > 0);
  const std::int64_t bytesPerSecond =
      !counted ? 0
      : frames ? static_cast<std::int64_t>(format.sampleRate) * format.blockAlign
               : std::max<std::int64_t>(SignedFrom32(format.byteRate), 0);
  return {format.blockAlign, bytesPerSecond, frames ? kDryFrames : kDryBlocks};
}

// A label as a line can show it: UTF-8 as it stands (Audacity writes UTF-8), and '?' for each
// byte that is no UTF-8 character and for each control character (C0, DEL and C1), which must
// not end the line or command the terminal.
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
    if (IsC1Control(label.data() + i, length)) {
      shown += '?';
      i += length;
      continue;
    }
    shown.append(label, i, length);
    i += length;
  }
  return shown;
}

// The plan's lines, one or more a record of a list of millions: made in a block of their own
// in the bytes the console takes, each fixed piece encoded once a run and each number written
// in place, and handed over a block of whole lines at a time. A line a time through
// Report::Line cost the dry run several times the run itself.
class PlanLines {
 public:
  PlanLines(Report& report, const sUnits& units, const sSpanRule& rule)
      : report_(report),
        units_(units),
        rule_(rule),
        block_(kBlockBytes),
        spanLine_(report.EncodedText(DryRunText(kDrySpanLine))),
        unitName_(report.EncodedText(DryRunText(units.name))),
        lengthOf_(report.EncodedText(DryRunText(kDryLengthOf))),
        secondsEnd_(report.EncodedText(DryRunText(kDrySecondsEnd))),
        label_(report.EncodedText(DryRunText(kDryLabel))),
        labelEnd_(report.EncodedText(DryRunText(kDryLabelEnd))),
        keptPiece_(report.EncodedText(DryRunText(kDryKeptPiece))),
        keptStart_(report.EncodedText(DryRunText(kDryKeptStart))),
        keptBytes_(report.EncodedText(DryRunText(kDryKeptBytes))),
        outputBytes_(report.EncodedText(DryRunText(kDryOutputBytes))) {
    // A span's or a kept piece's line at its longest, without a label: three numbers, two
    // seconds and all the pieces.
    lineMaxBytes_ = 3 * kNumberMaxChars + 2 * kCutSecondsMaxChars + 1;
    for (const sPiece* piece :
         {&spanLine_, &unitName_, &unitName_, &lengthOf_, &secondsEnd_, &label_, &labelEnd_,
          &keptPiece_, &keptStart_, &keptBytes_, &outputBytes_}) {
      lineMaxBytes_ += piece->bytes.size();
    }
  }
  ~PlanLines() { Send(); }
  PlanLines(const PlanLines&) = delete;
  PlanLines& operator=(const PlanLines&) = delete;

  // A span's line: its line in the list, its start and length as cut, and a label line's label.
  void Span(std::int64_t line, const sUnitSpan& span, const std::string* label) {
    const std::string shown = label != nullptr ? report_.EncodedText(ShownLabel(*label)) : "";
    char* out = Room(lineMaxBytes_ + shown.size());
    out = WriteDecimal(line, out);
    out = Put(spanLine_, out);
    out = PutUnitsAndSeconds(span.start, out);
    out = Put(lengthOf_, out);
    out = PutUnitsAndSeconds(span.count, out);
    out = Put(secondsEnd_, out);
    if (label != nullptr) {
      out = Put(label_, out);
      std::memcpy(out, shown.data(), shown.size());
      out = Put(labelEnd_, out + shown.size());
    }
    End(out);
  }

  // A kept piece's line: its number, its start and length, and its bytes.
  void KeptPiece(std::int64_t number, const sUnitSpan& piece) {
    char* out = Room(lineMaxBytes_);
    out = Put(keptPiece_, out);
    out = WriteDecimal(number, out);
    out = Put(keptStart_, out);
    out = PutUnitsAndSeconds(piece.start, out);
    out = Put(lengthOf_, out);
    out = PutUnitsAndSeconds(piece.count, out);
    out = Put(secondsEnd_, out);
    out = Put(keptBytes_, out);
    out = WriteDecimal(UnitBytes(piece.count, rule_), out);
    End(Put(outputBytes_, out));
  }

  // A line of the list's line number and the text after it.
  void Numbered(std::int64_t line, eDryRunText text) {
    const sPiece& piece = Note(text);
    End(Put(piece, WriteDecimal(line, Room(kNumberMaxChars + piece.bytes.size() + 1))));
  }

  // A note's line: the text alone.
  void NoteLine(eDryRunText text) {
    const sPiece& piece = Note(text);
    End(Put(piece, Room(piece.bytes.size() + 1)));
  }

  // Hands over the lines made so far.
  void Send() {
    if (used_ > 0) report_.EncodedLines(block_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 << 10;
  static constexpr std::size_t kNumberMaxChars = 20;  // an int64_t with its sign

  // A fixed piece of the lines in their bytes, put in place by one copy of a field of fixed
  // size where it fits in one; what the copy puts past it, what follows overwrites.
  struct sPiece {
    explicit sPiece(std::string text) : bytes(std::move(text)) {
      std::memcpy(field, bytes.data(), std::min(bytes.size(), sizeof field));
    }
    std::string bytes;
    char field[32] = {};
  };
  static constexpr std::size_t kPutSlack = sizeof(sPiece::field);
  static_assert(kPutSlack >= kWriteSlack, "room past a line for what a copy puts past it");

  static char* Put(const sPiece& piece, char* out) {
    if (piece.bytes.size() <= sizeof piece.field) {
      std::memcpy(out, piece.field, sizeof piece.field);
    } else {
      std::memcpy(out, piece.bytes.data(), piece.bytes.size());
    }
    return out + piece.bytes.size();
  }

  // A note's text as the lines take it, encoded the first time it is met.
  const sPiece& Note(eDryRunText text) {
    if (!notes_[text]) notes_[text].reset(new sPiece(report_.EncodedText(DryRunText(text))));
    return *notes_[text];
  }

  // Room for a line of at most bytes and what its copies put past it, the block handed over
  // first where it has too little.
  char* Room(std::size_t bytes) {
    bytes += kPutSlack;
    if (block_.size() - used_ < bytes) {
      Send();
      if (block_.size() < bytes) block_.resize(bytes);
    }
    return block_.data() + used_;
  }

  // "N units (S seconds)" of a start or a length of count units: the whole units of their
  // bytes, which are count itself unless the bytes were held at a limit, and their seconds.
  char* PutUnitsAndSeconds(std::int64_t count, char* out) {
    const std::int64_t bytes = UnitBytes(count, rule_);
    const bool held = bytes == kMaxBytes || bytes == kMinBytes;
    out = WriteDecimal(units_.unitBytes <= 0 ? 0 : held ? bytes / units_.unitBytes : count, out);
    out = Put(unitName_, out);
    return WriteSecondsOf(bytes, units_.bytesPerSecond, out);
  }

  void End(char* out) {
    *out++ = '\n';
    used_ = static_cast<std::size_t>(out - block_.data());
  }

  Report& report_;
  const sUnits units_;
  const sSpanRule& rule_;
  std::vector<char> block_;
  std::size_t used_ = 0;
  const sPiece spanLine_, unitName_, lengthOf_, secondsEnd_, label_, labelEnd_;
  const sPiece keptPiece_, keptStart_, keptBytes_, outputBytes_;
  std::size_t lineMaxBytes_ = 0;
  std::unique_ptr<sPiece> notes_[kDryTextCount];
};

// A record's notes, a line each.
void PutNotes(const sRecordNotes& notes, const sFormNotes& form, PlanLines& lines) {
  ForEachNoteText(notes, form, [&](eDryRunText text) { lines.NoteLine(text); });
}

// Prints the span's line and its notes; true when there was a note.
bool ReportSpan(const sUnitSpan& span, const sStoredRecord& record, const sFormNotes& form,
                PlanLines& lines) {
  lines.Span(record.line, span, record.hasLabel ? &record.label : nullptr);
  if (!HasNotes(record.notes)) return false;
  PutNotes(record.notes, form, lines);
  return true;
}

// An entry that gives no span: its line, then its notes; one on the whole list (line 0), its
// notes alone.
void ReportSkippedEntry(const sStoredRecord& record, const sFormNotes& form, PlanLines& lines) {
  if (record.line > 0) lines.Numbered(record.line, kDrySkippedEntry);
  PutNotes(record.notes, form, lines);
}

}  // namespace

void ReportOutput(const sWaveFormat& format, std::int64_t dataBytes, const sOutputChunks& chunks,
                  Report& report) {
  const std::int64_t fileBytes = BuildOutputHeader(format, dataBytes, chunks).fileBytes;
  report.Line(DryRunText(kDryOutputLabel) +
              FormatSecondsOf(dataBytes, ShownUnitsOf(format).bytesPerSecond) +
              DryRunText(kDryOutputSeconds) + std::to_string(fileBytes) +
              DryRunText(kDryOutputBytes));
}

std::string FramesRuleLine(eFramesRule rule) {
  return rule == eFramesRule::kNearest ? "--frames=nearest" : "--frames=truncate";
}

void ReportKeptPieces(const sSpliceJob& job, Report& report) {
  PlanLines lines(report, ShownUnitsOf(job.format), job.rule);
  for (std::size_t i = 0; i < job.keptPieces.size(); ++i) {
    const sUnitSpan& piece = job.keptPieces[i];
    lines.KeptPiece(static_cast<std::int64_t>(i) + 1, piece);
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
  PlanLines lines(report, ShownUnitsOf(job.format), job.rule);
  const SpanUnits spans(job.spans, job.exactUnits, job.rule);
  RecordStore::Reader records(plan);
  sStoredRecord record;
  std::size_t index = 0;
  while (index < spans.size() && records.Next(record)) {
    if (record.skipped) {
      ReportSkippedEntry(record, form, lines);
      noted = true;
      continue;
    }
    if (ReportSpan(spans.At(index++), record, form, lines)) noted = true;
  }
  // Entries after the last span give no span either.
  while (records.Next(record)) {
    ReportSkippedEntry(record, form, lines);
    noted = true;
  }
  if (ending.droppedTextLine > 0) {
    lines.Numbered(ending.droppedTextLine, kDryTailDropped);
    noted = true;
  }
}
