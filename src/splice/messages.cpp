#include "splice/messages.h"

#include <cstddef>
#include <iterator>

namespace {

// True when every row of the table carries its own index as its key and a text in every
// language: rows written out of order, one missing, or a text left out fail the build rather
// than show the wrong text.
template <typename Row, std::size_t N>
constexpr bool KeyedInOrder(const Row (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].key) != i) return false;
    if (rows[i].japanese == nullptr || rows[i].english == nullptr) return false;
  }
  return true;
}

struct sMessageRow {
  eMessage key;
  eResultCode exitCode;
  const char* japanese;
  const char* english;
};

template <typename Key>
struct sTextRow {
  Key key;
  const char* japanese;
  const char* english;
};

eLanguage gLanguage = eLanguage::kJapanese;

template <typename Row>
const char* InLanguage(const Row& row) {
  return gLanguage == eLanguage::kEnglish ? row.english : row.japanese;
}

// Each message with the code its run ends with, so a message and its code never part.
constexpr sMessageRow kMessages[] = {
    {kMsgWavOpenFailed, kResultFileFailure, "wavファイルが開けませんでした。",
     "Cannot open the wav file."},
    {kMsgFormatErrorRiff, kResultBadHeader, "wavファイルのフォーマットエラー(RIFF)です。",
     "Format error in the wav file (RIFF)."},
    {kMsgFormatErrorWave, kResultBadHeader, "wavファイルのフォーマットエラー(WAVE)です。",
     "Format error in the wav file (WAVE)."},
    {kMsgFormatErrorFmt, kResultBadHeader, "wavファイルのフォーマットエラー(fmt)です。",
     "Format error in the wav file (fmt)."},
    {kMsgFormatErrorData, kResultBadHeader, "wavファイルのフォーマットエラー(data)です。",
     "Format error in the wav file (data)."},
    {kMsgKtlOpenFailed, kResultFileFailure, "ktlファイルが開けませんでした。",
     "Cannot open the ktl file."},
    {kMsgOutputOpenFailed, kResultFileFailure, "出力ファイルが開けませんでした。",
     "Cannot open the output file."},
    {kMsgOutputTooLarge, kResultFileFailure, "出力ファイルが大きすぎます。",
     "The output file is too large."},
    {kMsgOutputWriteFailed, kResultFileFailure, "出力ファイルの書き込みに失敗しました。",
     "Writing the output file failed."},
    {kMsgWavReadFailed, kResultFileFailure, "wavファイルの読み込みに失敗しました。",
     "Reading the wav file failed."},
    {kMsgSpliceFinished, kResultWritten, "wav切り貼りが終了しました。",
     "The wav splice has finished."},
    {kMsgNoCueChunk, kResultBadHeader, "wavファイルにcueチャンクがありません。",
     "The wav file has no cue chunk."},
};
static_assert(std::size(kMessages) == kMsgCount && KeyedInOrder(kMessages),
              "one message row for each eMessage, in its order");

constexpr sTextRow<eDryRunText> kDryRunTexts[] = {
    {kDrySpanLine, "行目：開始 ", ": start "},
    {kDryFrames, "フレーム（", " frames ("},
    {kDryBlocks, "ブロック（", " blocks ("},
    {kDryLengthOf, "秒）、長さ ", " s), length "},
    {kDrySecondsEnd, "秒）", " s)"},
    {kDryNoteJoinedLine, "  ※カンマのない行が次の行とつながっています。",
     "  * A line without a comma runs on into the next line."},
    {kDryNoteStartTextAfter, "  ※開始位置の数値の後に文字があります。",
     "  * There is text after the start's number."},
    {kDryNoteStartNoNumber, "  ※開始位置に数値がありません。", "  * The start has no number."},
    {kDryNoteEndTextAfter, "  ※終了位置の数値の後に文字があります。",
     "  * There is text after the end's number."},
    {kDryNoteEndNoNumber, "  ※終了位置に数値がありません。", "  * The end has no number."},
    {kDryNoteEmpty, "  ※長さのない区間です。", "  * The span has no length."},
    {kDryNotePartlyOutside, "  ※一部が音声の外にあり、そこは無音になります。",
     "  * Part of the span lies outside the audio; that part is silence."},
    {kDryNoteWhollyOutside, "  ※音声の外にあり、無音になります。",
     "  * The span lies outside the audio and is silence."},
    {kDryTailDropped, "行目：カンマがないため、ここから後は読まれません。",
     ": no comma follows, so nothing from here on is read."},
    {kDryOutputLabel, "出力：", "output: "},
    {kDryOutputSeconds, "秒、", " s, "},
    {kDryOutputBytes, "バイト", " bytes"},
    {kDryNoteStartTimePart, "  ※開始位置の時刻に60以上の分か秒があり、そのまま足しています。",
     "  * The start's time has minutes or seconds of 60 or more, added as they stand."},
    {kDryNoteEndTimePart, "  ※終了位置の時刻に60以上の分か秒があり、そのまま足しています。",
     "  * The end's time has minutes or seconds of 60 or more, added as they stand."},
    {kDryNotePointLabel, "  ※Audacityの点ラベルで、長さがありません。",
     "  * An Audacity point label: it has no length."},
    {kDryNoteFrequencyLine, "  ※次の行のAudacityの周波数は読み飛ばしました。",
     "  * Audacity's frequencies on the next line were passed over."},
    {kDryNoteTailDropped, "  ※カンマがないため、ここから後は読まれません。",
     "  * No comma follows, so nothing from here on is read."},
    {kDryNoteNoSpans, "  ※区間がひとつもありません。", "  * There is no span at all."},
    {kDryNoteNoAudio, "  ※出力に音声がありません。", "  * The output has no audio."},
    {kDryLabel, "、ラベル「", ", label \""},
    {kDryLabelEnd, "」", "\""},
    {kDrySkippedEntry, "行目：この項目は区間になりません", ": this entry gives no span"},
    {kDryNoteStartUnreadable, "  ※開始の時刻が読めないため、読み飛ばしました。",
     "  * The start time cannot be read; passed over."},
    {kDryNoteStartPartOver, "  ※開始の時刻に60以上の分か秒があり、そのまま足しています。",
     "  * The start time has minutes or seconds of 60 or more, added as they stand."},
    {kDryNoteEndUnreadable, "  ※終了の時刻が読めないため、読み飛ばしました。",
     "  * The end time cannot be read; passed over."},
    {kDryNoteEndPartOver, "  ※終了の時刻に60以上の分か秒があり、そのまま足しています。",
     "  * The end time has minutes or seconds of 60 or more, added as they stand."},
    {kDryNoteCueTimeOver,
     "  ※INDEXの秒が60以上かフレームが75以上で、そのまま足しています。",
     "  * The INDEX time has seconds of 60 or more or frames of 75 or more, added as they stand."},
    {kDryNoteEndBeforeStart, "  ※終了が開始より前にあるため、読み飛ばしました。",
     "  * The end lies before the start; passed over."},
    {kDryNoteMissingField, "  ※項目が足りないため、読み飛ばしました。",
     "  * A field is missing; passed over."},
    {kDryNoteExtraFields, "  ※項目が多すぎるため、読み飛ばしました。",
     "  * There are too many fields; passed over."},
    {kDryNoteNoTimeLine, "  ※時刻の行がないため、読み飛ばしました。",
     "  * There is no time line; passed over."},
    {kDryNoteNoIndex, "  ※INDEX 01のないトラックのため、読み飛ばしました。",
     "  * The track has no INDEX 01; passed over."},
    {kDryNoteOpenQuote, "  ※引用符が閉じないまま終わっています。",
     "  * A quoted field is not closed before the end."},
    {kDryNoteNotWebVtt, "  ※最初の行がWEBVTTではありません（字幕はそのまま読みます）。",
     "  * The first line is not WEBVTT (the cues are read all the same)."},
    {kDryNoteNoFileForInput, "  ※この入力の名前のFILE行がないため、どのトラックも読み飛ばしました。",
     "  * No FILE line names this input; every track was passed over."},
    {kDryNoteNoRecordingForInput,
     "  ※この入力の名前の録音IDがないため、どの行も読み飛ばしました。",
     "  * No line has this input's name as its recording-id; every line was passed over."},
    {kDryNotePointPastAudio, "  ※音声より後ろのマーカーのため、読み飛ばしました。",
     "  * The marker lies past the audio; passed over."},
    {kDryNotePointsCut,
     "  ※cueチャンクが大きすぎるか切れているため、残りは読み飛ばしました。",
     "  * The cue chunk or its labels are too large or cut short; the rest was passed over."},
    {kDryKeptPiece, "残す部分 ", "kept piece "},
    {kDryKeptStart, "：開始 ", ": start "},
    {kDryKeptBytes, "、", ", "},
    {kDryFileLine, "ファイル：", "file: "},
    {kDryFileBytes, "、", ", "},
    {kDryManifestLine, "一覧ファイル：", "manifest: "},
};
static_assert(std::size(kDryRunTexts) == kDryTextCount && KeyedInOrder(kDryRunTexts),
              "one dry-run row for each eDryRunText, in its order");

constexpr sTextRow<eHeaderText> kHeaderTexts[] = {
    {kHintChunkOpen, "「", "The \""},
    {kHintBeforeFormatClose,
     "」チャンクがfmtの前にあります。-s（--skip-chunks）で読み飛ばせます。",
     "\" chunk stands before fmt; -s (--skip-chunks) reads past it."},
    {kHintBeforeDataClose,
     "」チャンクがfmtとdataの間にあります。-s（--skip-chunks）で読み飛ばせます。",
     "\" chunk stands between fmt and data; -s (--skip-chunks) reads past it."},
    {kHintWideFormClose, "」形式のファイルです。-s（--skip-chunks）で読めます。",
     "\" form; -s (--skip-chunks) reads it."},
    {kHintPadAfterFormat,
     "fmtチャンクの後にパディングの1バイトがあります。-s（--skip-chunks）で読めます。",
     "A pad byte follows the odd-sized fmt chunk; -s (--skip-chunks) reads it."},
    {kListForm, "形式：", "form: "},
    {kListSkippedOpen, "読み飛ばし：「", "passed over: \""},
    {kListSkippedAt, "」チャンク、位置 ", "\" chunk at "},
    {kListSizeOf, "、", ", "},
    {kListBytes, "バイト", " bytes"},
    {kListMoreOpen, "ほかに", "and "},
    {kListMoreClose, "個のチャンクを読み飛ばしました。", " more chunks passed over."},
    {kListAudioAt, "音声：位置 ", "audio: at "},
    {kListAudioFor, "から ", ", "},
    {kKeepKeptOpen, "保持：「", "kept: \""},
    {kKeepRewrittenOpen, "書き換え：「", "rewritten: \""},
    {kKeepLeftOutOpen, "除外：「", "left out: \""},
    {kKeepAddedOpen, "追加：「", "added: \""},
    {kKeepChunkClose, "」チャンク", "\" chunk"},
    {kKeepWhyOpen, "（", " ("},
    {kKeepWhyClose, "）", ")"},
    {kKeepMoreClose, "個のチャンクがあります。", " more chunks."},
    {kKeepTimeReference, "TimeReference：", "TimeReference: "},
    {kKeepSamples, "サンプル（", " samples ("},
    {kKeepSamplesAlone, "サンプル", " samples"},
    {kKeepTimeAsItWas, "、出力に入力の音声がないため入力のままです",
     ", as in the input: the output holds none of its audio"},
    {kKeepMarkers, "マーカー：", "markers: "},
    {kKeepMarkersClose, "個", " in the output"},
    {kKeepMarkersLeftOut, "（上限を超えた分は入れません）", " (those past the bounds left out)"},
    {kWhyFormat, "出力の形式です", "the output's format"},
    {kWhyAudio, "切り貼りした音声です", "the spliced audio"},
    {kWhyBext, "TimeReferenceを出力の最初のサンプルに合わせ、CodingHistoryに1行足します",
     "TimeReference moved to the output's first sample, a CodingHistory line added"},
    {kWhyFact, "出力のサンプル数にします", "the output's sample count"},
    {kWhyFactNeeded, "この形式にはサンプル数が要ります", "this format needs its sample count"},
    {kWhyCue, "マーカーを出力での位置へ移します", "markers moved to their places in the output"},
    {kWhyAdtl, "マーカーのラベルで、マーカーとともに移します",
     "the markers' labels, moved with them"},
    {kWhyInfo, "曲名などで、録音全体のことです", "titles and notes of the whole recording"},
    {kWhyXml, "録音全体のXMLで、中の時刻は入力のままです",
     "XML of the whole recording, its own times still the input's"},
    {kWhyChna, "チャンネルの割り当てで、同じチャンネルのままです",
     "the channel allocation, still true of the same channels"},
    {kWhyTextList, "文字だけのリストです", "a list of text only"},
    {kWhyNotText, "文字でないデータを含むリストです", "a list holding data that is not text"},
    {kWhyDigest, "入力の音声のダイジェストです", "a digest of the input's audio"},
    {kWhyLevels, "入力の音声のレベルです", "levels of the input's audio"},
    {kWhyLoops, "入力のループ位置や演奏情報です", "loop points and playing data of the input"},
    {kWhyDolby, "入力の音声のDolbyメタデータです", "Dolby metadata of the input's audio"},
    {kWhyPadding, "詰め物です", "padding"},
    {kWhyPlaylist, "入力のマーカーの再生リストです", "a play list of the input's markers"},
    {kWhyUnknownChunk, "このツールの知らないチャンクです", "a chunk this tool does not know"},
    {kWhySecond, "同じ種類の2つ目以降です", "a second chunk of its kind"},
    {kWhyTooLarge, "ヘッダーに入れられる大きさを超えます", "larger than a header carries"},
    {kWhyCutShort, "ファイルの終わりで切れています", "cut short by the end of the file"},
    {kWhyBextShort, "bextチャンクとしては短すぎます", "too short for a bext chunk"},
    {kWhyNoCue, "ラベルの指すcueチャンクがありません", "no cue chunk for its labels"},
    {kWhyNoMarkers, "出力の音声に入るマーカーがありません", "no marker lies in the output's audio"},
    {kWhyNoSampleCount, "この形式ではブロックのサンプル数が分かりません",
     "the samples a block holds are not known in this format"},
    {kWhyDs64Added, "出力が4 GiBを超えるためRF64にします", "the output passes 4 GiB and is RF64"},
    {kWhyDs64Dropped, "出力はRIFFの大きさに収まります", "the output fits RIFF's sizes"},
};
static_assert(std::size(kHeaderTexts) == kHeaderTextCount && KeyedInOrder(kHeaderTexts),
              "one header row for each eHeaderText, in its order");

constexpr sTextRow<eUiText> kUiTexts[] = {
    {kUiUsage,
     "kutsel - wavファイルの切り貼りをする\n"
     "\n"
     "●使い方：kutsel Filename\n"
     "  Filenameはwavファイルでもktlファイルでも構いません。\n"
     "  wavファイルがaaa.wavの場合、出力はaaa_kt.wavとなります。\n"
     "\n"
     "●ktlファイル\n"
     "  wavと同じ名前で拡張子をktlとしたファイル\n"
     "  各行に、切り取り開始位置（秒）,終了位置（同）を記述\n"
     "  （例）\n"
     "  --------\n"
     "  0,30\n"
     "  62.5,65\n"
     "  --------\n",
     "kutsel - cuts and splices wav files\n"
     "\n"
     "* Usage: kutsel Filename\n"
     "  Filename may be the wav file or the ktl file.\n"
     "  For the wav file aaa.wav the output is aaa_kt.wav.\n"
     "\n"
     "* The ktl file\n"
     "  The file with the wav's name and the extension ktl\n"
     "  Each line: where a cut starts (seconds),where it ends (seconds)\n"
     "  (Example)\n"
     "  --------\n"
     "  0,30\n"
     "  62.5,65\n"
     "  --------\n"},
    {kUiOptionsHeading, "●オプション（ファイル名の前後どこにでも）",
     "* Options (before or after the file names)"},
    {kUiHelpDryRun, "ファイルを書かずに、切り貼りの内容を表示します。",
     "Shows what the splice would do, and writes no file."},
    {kUiHelpOutput, "出力ファイルの名前です（- なら標準出力へ）。",
     "The output file's name (- for standard output)."},
    {kUiHelpCutList, "ktlファイルの名前です（どの入力にも同じリスト）。",
     "The ktl file's name (the same list for every input)."},
    {kUiHelpSkipChunks, "fmtとdataの前後にある他のチャンクを読み飛ばします。",
     "Reads past the other chunks around fmt and data."},
    {kUiHelpStrict, "注意があれば何も書かずに終了コード3で終わります。",
     "With anything to note, writes nothing and exits with status 3."},
    {kUiHelpNoWait, "最後に Enter キーを待ちません。", "Does not wait for the Enter key at the end."},
    {kUiHelpHelp, "この説明を表示します。", "Shows this help."},
    {kUiHelpVersion, "バージョンを表示します。", "Shows the version."},
    {kUiOptionsTail,
     "  --                   これより後の引数はすべてファイル名です（- で始まる名前にも）。\n"
     "  ファイル名はいくつでも並べられ、順に処理されます。",
     "  --                   Every later argument is a file name (one that begins with - too).\n"
     "  Any number of file names may be given; each is spliced in turn."},
    {kUiVersionLabel, "kutsel ", "kutsel "},
    {kUiVersionRows,
     "Copyright (c) 2026 kutsel developers\n"
     "MIT License: <https://opensource.org/licenses/MIT>\n"
     "This is free software: you are free to change and redistribute it.\n"
     "There is NO WARRANTY, to the extent permitted by law.",
     "Copyright (c) 2026 kutsel developers\n"
     "MIT License: <https://opensource.org/licenses/MIT>\n"
     "This is free software: you are free to change and redistribute it.\n"
     "There is NO WARRANTY, to the extent permitted by law."},
    {kUiUnknownOption, "不明なオプションです: ", "unknown option: "},
    {kUiMissingValue, "オプションに値がありません: ", "option without its value: "},
    {kUiAmbiguousOption, "どのオプションか決まりません: ", "ambiguous option: "},
    {kUiTakesNoValue, "値をとらないオプションです: ", "option takes no value: "},
    {kUiOutputNeedsOneInput, "-o（--output）は入力ファイルが一つのときだけ使えます",
     "-o (--output) takes one input file only"},
    {kUiHelpPointer, "（kutsel --help で使い方を表示します）",
     " (kutsel --help shows how to use it)"},
    {kUiAudioToTerminal, "-o - の出力先が端末です（パイプかファイルへつないでください）",
     "-o - would write to a terminal (send it to a pipe or a file)"},
    {kUiProgressWriting, "書き込み中", "writing"},
    {kUiProgressLeft, "残り", "left"},
    {kUiStandardOutput, "標準出力", "standard output"},
    {kUiHiddenTxtOpen, "（", " ("},
    {kUiHiddenTxtClose, " ならあります。拡張子 .txt を外してください）",
     " is there: take away its .txt extension)"},
    {kUiPrompt, "Press Enter Key.", "Press Enter Key."},
    {kUiEchoFrom, "cFrom = ", "cFrom = "},
    {kUiEchoTo, "cTo = ", "cTo = "},
    {kUiFileLine, "●ファイル：", "* File: "},
    {kUiMoreNotesOpen, "※ほかに", "* "},
    {kUiMoreNotesClose, "件の注意があります。", " more notes."},
    {kUiStrictNothingWritten, "※注意があるため、書き込みませんでした（--strict）。",
     "* Nothing was written, as there are notes (--strict)."},
    {kUiEarlierOutputPassedOver, "※前回の出力とみて、飛ばしました。",
     "* Passed over as the output of an earlier run."},
    // The tool's own reasons have always been the system's kind of text, in English.
    {kUiNotRegularFile, "Not a regular file", "Not a regular file"},
    {kUiAnotherRunIsWriting, "another kutsel run is writing this output",
     "another kutsel run is writing this output"},
    {kUiHelpFrames, "時刻をフレームにする規則です（truncate か nearest）。",
     "How times become frames: truncate or nearest."},
    {kUiUnknownValue, "オプションの値が不明です: ", "unknown value of an option: "},
    {kUiHelpQuiet, "区間の表示と進み具合の行を出しません。",
     "Shows neither the spans read nor the progress line."},
    {kUiStreamListNeedsOneInput,
     "標準入力やパイプからのktlファイル（-c）は入力ファイルが一つのときだけ使えます",
     "a ktl file read from standard input or a pipe (-c) takes one input file only"},
    {kUiHelpKeepMetadata, "bextやマーカーなどのチャンクを出力に合わせて残します（-s を含みます）。",
     "Keeps bext, markers and the other chunks, made true of the output (implies -s)."},
    {kUiHelpListFormat, "切り取りリストの形式です（ktl, srt, vtt, cue, csv, kaldi, cues）。",
     "The cut list's form (ktl, srt, vtt, cue, csv, kaldi, cues)."},
    {kUiSameFileAsInput, "入力のwavファイル「", "the same file as the input wav file ("},
    {kUiSameFileAsCutList, "ktlファイル「", "the same file as the ktl file ("},
    {kUiSameFileAsOutput, "ほかの出力ファイル「", "the same file as another output ("},
    {kUiSameFileClose, "」と同じファイルです", ")"},
    {kUiIsASocket, "Is a socket", "Is a socket"},
    {kUiHelpSplit, "区間ごとに別のwavファイルに書き出します（-o はフォルダ）。",
     "Writes each span to a wav file of its own (-o names a folder)."},
    {kUiHelpInvert, "区間を取り除き、残りを書き出します。",
     "Takes the spans out and writes the rest."},
    {kUiHelpManifest, "書き出した部分の一覧を書きます（.jsonl、.csv、.txt）。",
     "Writes a list of the pieces written (.jsonl, .csv, .txt)."},
    {kUiHelpNoClobber, "出力がすでにある入力には何も書きません。",
     "Writes nothing for an input whose output is there already."},
    {kUiSplitToStandardOutput, "--split の出力は標準出力（-o -）にはできません",
     "--split cannot write to standard output (-o -)"},
    {kUiManifestBesideAudio, "-m - と -o - は同時には使えません（どちらも標準出力です）",
     "-m - and -o - cannot both be given (both are standard output)"},
    {kUiClashOpen, "ファイル名が「", "its files have the names of those of "},
    {kUiClashClose, "」の分割と重なります", ""},
    {kUiSameAsAnotherOutput, "この実行の別の出力と同じ名前です",
     "the same name as another output of this run"},
    {kUiEarlierSplitLeft, "※前回の分割のファイルで、今回は書かないため、そのままにしました：",
     "* Files of an earlier split that this run does not write, left as they are: "},
    {kUiMoreFilesOpen, "、ほか", ", and "},
    {kUiMoreFilesClose, "個", " more"},
    {kUiNoClobberPassedOver, "※すでにあるため、この入力には何も書きませんでした（--no-clobber）。",
     "* It is there already, so nothing was written for this input (--no-clobber)."},
    {kUiReplacedFiles, "※新しくなったファイル：", "* Files replaced: "},
    {kUiNotReplacedFiles, "※前のままのファイル：", "* Files left as they were: "},
};
static_assert(std::size(kUiTexts) == kUiTextCount && KeyedInOrder(kUiTexts),
              "one row for each eUiText, in its order");

}  // namespace

void SetTextLanguage(eLanguage language) { gLanguage = language; }

const char* MessageText(eMessage message) { return InLanguage(kMessages[message]); }

eResultCode ExitCodeFor(eMessage message) { return kMessages[message].exitCode; }

const char* DryRunText(eDryRunText text) { return InLanguage(kDryRunTexts[text]); }

const char* HeaderText(eHeaderText text) { return InLanguage(kHeaderTexts[text]); }

const char* UiText(eUiText text) { return InLanguage(kUiTexts[text]); }

std::string SystemReasonText(sSystemError error) {
  if (error.code == kNotRegularFile) return UiText(kUiNotRegularFile);
  if (error.code == kAnotherRunIsWriting) return UiText(kUiAnotherRunIsWriting);
  if (error.code == kIsASocket) return UiText(kUiIsASocket);
  return DescribeSystemError(error);
}
