// Every text the tool prints, as UTF-8 text; the console encodes it for the stream it reaches.
// Each kind of text is one table in messages.cpp whose rows are keyed by the enum below and
// checked against it when the program is compiled, so a row can neither go missing nor slip.
#pragma once

#include <string>

#include "platform/system_error.h"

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
  kMsgNoCueChunk,  // --list-format=cues on an input without a cue chunk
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

// The dry run's texts. A span line is: line number, kDrySpanLine, start units, kDryFrames or
// kDryBlocks, start seconds, kDryLengthOf, length units, kDryFrames or kDryBlocks, length
// seconds, kDrySecondsEnd, and for a label line kDryLabel, the label, kDryLabelEnd. The output
// line is: kDryOutputLabel, seconds, kDryOutputSeconds, bytes, kDryOutputBytes. The notes
// (kDryNote...) are whole lines, which a run also prints without their leading spaces;
// kDryTailDropped follows a line number, and a run says the same by kDryNoteTailDropped.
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
  kDryNoteStartTimePart,
  kDryNoteEndTimePart,
  kDryNotePointLabel,
  kDryNoteFrequencyLine,
  kDryNoteTailDropped,
  kDryNoteNoSpans,
  kDryNoteNoAudio,
  kDryLabel,
  kDryLabelEnd,
  kDrySkippedEntry,  // follows a line number: an entry that gives no span, its notes under it
  kDryNoteStartUnreadable,
  kDryNoteStartPartOver,
  kDryNoteEndUnreadable,
  kDryNoteEndPartOver,
  kDryNoteCueTimeOver,
  kDryNoteEndBeforeStart,
  kDryNoteMissingField,
  kDryNoteExtraFields,
  kDryNoteNoTimeLine,
  kDryNoteNoIndex,
  kDryNoteOpenQuote,
  kDryNoteNotWebVtt,
  kDryNoteNoFileForInput,
  kDryNoteNoRecordingForInput,
  kDryNotePointPastAudio,
  kDryNotePointsCut,
  kDryKeptPiece,        // a kept piece's line: this, its number, kDryKeptStart, start units, ...
  kDryKeptStart,        // ... as a span line from the start on, then kDryKeptBytes, bytes,
  kDryKeptBytes,        // kDryOutputBytes
  kDryFileLine,         // before the name of a file a split would write, then kDryFileBytes,
  kDryFileBytes,        // its bytes, kDryOutputBytes
  kDryManifestLine,     // before the name of the manifest a run would write
  kDryTextCount
};

// One dry-run text.
const char* DryRunText(eDryRunText text);

// The pieces the hint and listing lines are made of, in the order the comments give.
enum eHeaderText {
  kHintChunkOpen,          // before the chunk id of a chunk the plain form met
  kHintBeforeFormatClose,  // after it, for a chunk between "WAVE" and the format chunk
  kHintBeforeDataClose,    // after it, for a chunk between the format and data chunks
  kHintWideFormClose,      // after the form id of an RF64 or BW64 file
  kHintPadAfterFormat,     // a whole line: the pad byte after an odd-sized format chunk
  kListForm,               // before the form id, in a listing of a 64-bit form
  kListSkippedOpen,        // id, kListSkippedAt, offset, kListSizeOf, size, kListBytes
  kListSkippedAt,
  kListSizeOf,
  kListBytes,
  kListMoreOpen,  // the count of chunks passed over but not listed, kListMoreClose
  kListMoreClose,
  kListAudioAt,  // offset, kListAudioFor, bytes, kListBytes
  kListAudioFor,
  // -k's listing: a fate's opening, the chunk id, kListSkippedAt, offset, kListSizeOf, size,
  // kListBytes, then kKeepWhyOpen, a reason (kWhy...), kKeepWhyClose; a chunk the output adds
  // has kKeepAddedOpen, its id and kKeepChunkClose before the reason.
  kKeepKeptOpen,
  kKeepRewrittenOpen,
  kKeepLeftOutOpen,
  kKeepAddedOpen,
  kKeepChunkClose,
  kKeepWhyOpen,
  kKeepWhyClose,
  kKeepMoreClose,  // after kListMoreOpen and the count of the chunks not listed
  // kKeepTimeReference, samples, kKeepSamples, the time of day, kKeepWhyClose, and where the
  // output holds no input audio kKeepTimeAsItWas; kKeepSamplesAlone where there is no time.
  kKeepTimeReference,
  kKeepSamples,
  kKeepSamplesAlone,
  kKeepTimeAsItWas,
  kKeepMarkers,  // the count, kKeepMarkersClose, and kKeepMarkersLeftOut where some were
  kKeepMarkersClose,
  kKeepMarkersLeftOut,
  kWhyFormat,
  kWhyAudio,
  kWhyBext,
  kWhyFact,
  kWhyFactNeeded,
  kWhyCue,
  kWhyAdtl,
  kWhyInfo,
  kWhyXml,
  kWhyChna,
  kWhyTextList,
  kWhyNotText,
  kWhyDigest,
  kWhyLevels,
  kWhyLoops,
  kWhyDolby,
  kWhyPadding,
  kWhyPlaylist,
  kWhyUnknownChunk,
  kWhySecond,
  kWhyTooLarge,
  kWhyCutShort,
  kWhyBextShort,
  kWhyNoCue,
  kWhyNoMarkers,
  kWhyNoSampleCount,
  kWhyDs64Added,
  kWhyDs64Dropped,
  kHeaderTextCount
};

// One header text.
const char* HeaderText(eHeaderText text);

// The texts of the command line, the console and the details that follow a failure: the usage
// and the help, a slip on the command line, the progress line's words, the lines that open and
// end a run's notes, and the tool's own reasons where the system gives none.
enum eUiText {
  kUiUsage,            // the usage rows, one line feed between rows
  kUiOptionsHeading,   // the help's heading over the options
  kUiHelpDryRun,       // each option's help row, in the order of the option table
  kUiHelpOutput,
  kUiHelpCutList,
  kUiHelpSkipChunks,
  kUiHelpStrict,
  kUiHelpNoWait,
  kUiHelpHelp,
  kUiHelpVersion,
  kUiOptionsTail,      // the rows after the options, one line feed between rows
  kUiVersionLabel,     // before the version number
  kUiVersionRows,      // the rows after it, one line feed between rows
  kUiUnknownOption,    // before the option as typed
  kUiMissingValue,     // before the option as typed
  kUiAmbiguousOption,  // before an abbreviation and the long options it could be
  kUiTakesNoValue,     // before a long option given a value it does not take
  kUiOutputNeedsOneInput,
  kUiHelpPointer,      // after every slip on the command line
  kUiAudioToTerminal,  // -o - with standard output on a terminal
  kUiProgressWriting,  // before the megabytes written of the total
  kUiProgressLeft,     // before the time left
  kUiStandardOutput,   // the name of standard output in a detail line
  kUiHiddenTxtOpen,    // around the name of the Notepad copy of a missing cut list
  kUiHiddenTxtClose,
  kUiPrompt,           // the final prompt, after the usage text and after every splice run
  kUiEchoFrom,         // the echo's label before a span's start
  kUiEchoTo,           // and before its end
  kUiFileLine,         // before the file's name, as given, in the line that opens each file's
                       // run when several files are given
  kUiMoreNotesOpen,    // a run's notes beyond the first few end with one line: this, the count
  kUiMoreNotesClose,   // of the rest, this
  kUiStrictNothingWritten,    // after the notes of a run that --strict stops
  kUiEarlierOutputPassedOver,  // after the name of a file taken as an earlier run's output
  kUiNotRegularFile,   // the reason for a name that opens but is no regular file
  kUiAnotherRunIsWriting,  // the reason for an output another live run is writing
  kUiHelpFrames,       // the help row of --frames
  kUiUnknownValue,     // before the value of an option that takes one of a few words
  kUiHelpQuiet,        // the help row of -q
  kUiStreamListNeedsOneInput,  // -c from standard input or a pipe with several input files
  kUiHelpKeepMetadata,     // -k's help row
  kUiHelpListFormat,   // the help row of --list-format
  kUiSameFileAsInput,    // the detail of an output name that leads to the input: this, the
  kUiSameFileAsCutList,  // input's name, kUiSameFileClose; the same for the cut list and for
  kUiSameFileAsOutput,   // another output of the run
  kUiSameFileClose,
  kUiIsASocket,        // the reason for an output name that is a socket
  kUiHelpSplit,        // the help rows of --split, --invert, --manifest and --no-clobber
  kUiHelpInvert,
  kUiHelpManifest,
  kUiHelpNoClobber,
  kUiSplitToStandardOutput,    // -o - with --split
  kUiManifestBesideAudio,      // -m - with -o -
  kUiClashOpen,        // around the name of another input whose split gives the same names
  kUiClashClose,
  kUiSameAsAnotherOutput,      // an output name that another output of the run has
  kUiEarlierSplitLeft,         // before the names of an earlier split's files left as they are
  kUiMoreFilesOpen,    // after the first few names of a list: this, the count of the rest, this
  kUiMoreFilesClose,
  kUiNoClobberPassedOver,      // after the name of an output that is there already
  kUiReplacedFiles,    // before the names of the files a partly replaced set replaced
  kUiNotReplacedFiles,  // and of those it left as they were
  kUiTextCount
};

// One text of the command line, the console or a detail.
const char* UiText(eUiText text);

// The languages the texts are written in: a column of every table.
enum class eLanguage { kJapanese, kEnglish };

// From now on every text comes in this language; Japanese until this is called.
void SetTextLanguage(eLanguage language);

// The reason a detail line gives for the error: the tool's own words for its own codes (a name
// that is no regular file, an output another run is writing, a socket), else the system's own
// text.
std::string SystemReasonText(sSystemError error);
