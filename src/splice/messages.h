// Every text the program prints, as the Shift_JIS bytes the console expects.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Names the engine's one-line messages; the usage rows and the prompt have their own tables.
enum eMessage {
  kMsgWavOpenFailed,
  kMsgFormatErrorRiff,
  kMsgFormatErrorWave,
  kMsgFormatErrorFmt,
  kMsgFormatErrorData,
  kMsgKtlOpenFailed,
  kMsgOutputOpenFailed,
  kMsgOutputTooLarge,
  kMsgOutputWriteFailed,
  kMsgWavReadFailed,
  kMsgSpliceFinished,
  kMsgCount
};

// Result codes of a run, which become the exit status: 1 covers every file that cannot be
// opened, created, read or written, and an output too large to be written at all.
enum eResultCode {
  kResultWritten = 0,
  kResultFileFailure = 1,
  kResultBadHeader = 2,
  kResultNoted = 3  // a dry run found a span whose text or place needs a look
};

// What a stage ended with: nothing when the run goes on, else the one message that ends it.
using StageResult = std::optional<eMessage>;

// Shift_JIS bytes of one engine message, without the line feed.
const char* MessageText(eMessage message);

// The code a run ends with once it has printed this message.
eResultCode ExitCodeFor(eMessage message);

// The fifteen rows of the usage text, in print order (empty rows are "").
constexpr std::size_t kUsageRowCount = 15;
extern const char* const kUsageRows[kUsageRowCount];

// The final prompt, printed after the usage text and after every splice run.
extern const char kPromptText[];

// Put in front of the version number that --version prints.
extern const char kVersionLabel[];

// Echo labels put in front of a span's start and end.
extern const char kEchoFromLabel[];
extern const char kEchoToLabel[];

// Writes the bytes and a line feed to standard output and flushes, so each line reaches the
// console even if the process is stopped later.
void PrintMessageLine(const std::string& bytes);
void PrintMessageLine(eMessage message);

// The rows --help prints after the usage text: the options, and that several files may follow.
constexpr std::size_t kOptionRowCount = 6;
extern const char* const kOptionRows[kOptionRowCount];

// Put in front of the file's name, as given, in the line that opens each file's run when
// several files are given.
extern const char kFileLineLabel[];

// The dry run's texts. A span line is: line number, kDrySpanLine, start units, kDryFrames or
// kDryBlocks, start seconds, kDryLengthOf, length units, kDryFrames or kDryBlocks, length
// seconds, kDrySecondsEnd. The output line is: kDryOutputLabel, seconds, kDryOutputSeconds,
// bytes, kDryOutputBytes. The notes are whole lines; kDryTailDropped follows a line number.
enum eDryRunText {
  kDrySpanLine,
  kDryFrames,
  kDryBlocks,
  kDryLengthOf,
  kDrySecondsEnd,
  kDryNoteJoinedLine,
  kDryNoteStartTextAfter,
  kDryNoteStartNoNumber,
  kDryNoteEndTextAfter,
  kDryNoteEndNoNumber,
  kDryNoteEmpty,
  kDryNotePartlyOutside,
  kDryNoteWhollyOutside,
  kDryTailDropped,
  kDryOutputLabel,
  kDryOutputSeconds,
  kDryOutputBytes,
  kDryTextCount
};

// Shift_JIS bytes of one dry-run text.
const char* DryRunText(eDryRunText text);
