// Every text the engine prints, as UTF-8 text; the console encodes it for the stream it reaches.
#pragma once

#include <string>

// Names the engine's one-line messages.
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

// The text of one engine message, without the line feed.
const char* MessageText(eMessage message);

// The code a run ends with once it has printed this message.
eResultCode ExitCodeFor(eMessage message);

// The final prompt, printed after the usage text and after every splice run.
extern const char kPromptText[];

// Echo labels put in front of a span's start and end.
extern const char kEchoFromLabel[];
extern const char kEchoToLabel[];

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

// One dry-run text.
const char* DryRunText(eDryRunText text);
