#include "splice/messages.h"

#include <cstddef>
#include <iterator>

namespace {

// True when every row of the table carries its own index as its key: rows written out of order,
// or one missing, fail the build rather than show the wrong text.
template <typename Row, std::size_t N>
constexpr bool KeyedInOrder(const Row (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].key) != i) return false;
  }
  return true;
}

struct sMessageRow {
  eMessage key;
  const char* japanese;
  eResultCode exitCode;
};

struct sDryRunRow {
  eDryRunText key;
  const char* japanese;
};

struct sHeaderRow {
  eHeaderText key;
  const char* japanese;
};

struct sUiRow {
  eUiText key;
  const char* japanese;
};

// Each message with the code its run ends with, so a message and its code never part.
constexpr sMessageRow kMessages[] = {
    {kMsgWavOpenFailed, "wavファイルが開けませんでした。", kResultFileFailure},
    {kMsgFormatErrorRiff, "wavファイルのフォーマットエラー(RIFF)です。", kResultBadHeader},
    {kMsgFormatErrorWave, "wavファイルのフォーマットエラー(WAVE)です。", kResultBadHeader},
    {kMsgFormatErrorFmt, "wavファイルのフォーマットエラー(fmt)です。", kResultBadHeader},
    {kMsgFormatErrorData, "wavファイルのフォーマットエラー(data)です。", kResultBadHeader},
    {kMsgKtlOpenFailed, "ktlファイルが開けませんでした。", kResultFileFailure},
    {kMsgOutputOpenFailed, "出力ファイルが開けませんでした。", kResultFileFailure},
    {kMsgOutputTooLarge, "出力ファイルが大きすぎます。", kResultFileFailure},
    {kMsgOutputWriteFailed, "出力ファイルの書き込みに失敗しました。", kResultFileFailure},
    {kMsgWavReadFailed, "wavファイルの読み込みに失敗しました。", kResultFileFailure},
    {kMsgSpliceFinished, "wav切り貼りが終了しました。", kResultWritten},
};
static_assert(std::size(kMessages) == kMsgCount && KeyedInOrder(kMessages),
              "one message row for each eMessage, in its order");

constexpr sDryRunRow kDryRunTexts[] = {
    {kDrySpanLine, "行目：開始 "},
    {kDryFrames, "フレーム（"},
    {kDryBlocks, "ブロック（"},
    {kDryLengthOf, "秒）、長さ "},
    {kDrySecondsEnd, "秒）"},
    {kDryNoteJoinedLine, "  ※カンマのない行が次の行とつながっています。"},
    {kDryNoteStartTextAfter, "  ※開始位置の数値の後に文字があります。"},
    {kDryNoteStartNoNumber, "  ※開始位置に数値がありません。"},
    {kDryNoteEndTextAfter, "  ※終了位置の数値の後に文字があります。"},
    {kDryNoteEndNoNumber, "  ※終了位置に数値がありません。"},
    {kDryNoteEmpty, "  ※長さのない区間です。"},
    {kDryNotePartlyOutside, "  ※一部が音声の外にあり、そこは無音になります。"},
    {kDryNoteWhollyOutside, "  ※音声の外にあり、無音になります。"},
    {kDryTailDropped, "行目：カンマがないため、ここから後は読まれません。"},
    {kDryOutputLabel, "出力："},
    {kDryOutputSeconds, "秒、"},
    {kDryOutputBytes, "バイト"},
    {kDryNoteStartTimePart, "  ※開始位置の時刻に60以上の分か秒があり、そのまま足しています。"},
    {kDryNoteEndTimePart, "  ※終了位置の時刻に60以上の分か秒があり、そのまま足しています。"},
    {kDryNotePointLabel, "  ※Audacityの点ラベルで、長さがありません。"},
    {kDryNoteFrequencyLine, "  ※次の行のAudacityの周波数は読み飛ばしました。"},
    {kDryNoteTailDropped, "  ※カンマがないため、ここから後は読まれません。"},
    {kDryNoteNoSpans, "  ※区間がひとつもありません。"},
    {kDryNoteNoAudio, "  ※出力に音声がありません。"},
    {kDryLabel, "、ラベル「"},
    {kDryLabelEnd, "」"},
};
static_assert(std::size(kDryRunTexts) == kDryTextCount && KeyedInOrder(kDryRunTexts),
              "one dry-run row for each eDryRunText, in its order");

constexpr sHeaderRow kHeaderTexts[] = {
    {kHintChunkOpen, "「"},
    {kHintBeforeFormatClose,
     "」チャンクがfmtの前にあります。-s（--skip-chunks）で読み飛ばせます。"},
    {kHintBeforeDataClose,
     "」チャンクがfmtとdataの間にあります。-s（--skip-chunks）で読み飛ばせます。"},
    {kHintWideFormClose, "」形式のファイルです。-s（--skip-chunks）で読めます。"},
    {kHintPadAfterFormat,
     "fmtチャンクの後にパディングの1バイトがあります。-s（--skip-chunks）で読めます。"},
    {kListForm, "形式："},
    {kListSkippedOpen, "読み飛ばし：「"},
    {kListSkippedAt, "」チャンク、位置 "},
    {kListSizeOf, "、"},
    {kListBytes, "バイト"},
    {kListMoreOpen, "ほかに"},
    {kListMoreClose, "個のチャンクを読み飛ばしました。"},
    {kListAudioAt, "音声：位置 "},
    {kListAudioFor, "から "},
};
static_assert(std::size(kHeaderTexts) == kHeaderTextCount && KeyedInOrder(kHeaderTexts),
              "one header row for each eHeaderText, in its order");

constexpr sUiRow kUiTexts[] = {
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
     "  --------\n"},
    {kUiOptionsHeading, "●オプション（ファイル名の前後どこにでも）"},
    {kUiHelpDryRun, "ファイルを書かずに、切り貼りの内容を表示します。"},
    {kUiHelpOutput, "出力ファイルの名前です（- なら標準出力へ）。"},
    {kUiHelpCutList, "ktlファイルの名前です（どの入力にも同じリスト）。"},
    {kUiHelpSkipChunks, "fmtとdataの前後にある他のチャンクを読み飛ばします。"},
    {kUiHelpStrict, "注意があれば何も書かずに終了コード3で終わります。"},
    {kUiHelpNoWait, "最後に Enter キーを待ちません。"},
    {kUiHelpHelp, "この説明を表示します。"},
    {kUiHelpVersion, "バージョンを表示します。"},
    {kUiOptionsTail,
     "  --                   これより後の引数はすべてファイル名です（- で始まる名前にも）。\n"
     "  ファイル名はいくつでも並べられ、順に処理されます。"},
    {kUiVersionLabel, "kutsel "},
    {kUiVersionRows,
     "Copyright (c) 2026 kutsel developers\n"
     "MIT License: <https://opensource.org/licenses/MIT>\n"
     "This is free software: you are free to change and redistribute it.\n"
     "There is NO WARRANTY, to the extent permitted by law."},
    {kUiUnknownOption, "不明なオプションです: "},
    {kUiMissingValue, "オプションに値がありません: "},
    {kUiOutputNeedsOneInput, "-o（--output）は入力ファイルが一つのときだけ使えます"},
    {kUiHelpPointer, "（kutsel --help で使い方を表示します）"},
    {kUiAudioToTerminal, "-o - の出力先が端末です（パイプかファイルへつないでください）"},
    {kUiProgressWriting, "書き込み中"},
    {kUiProgressLeft, "残り"},
    {kUiStandardOutput, "標準出力"},
    {kUiSameAsInput, "入力のwavファイルと同じ名前です"},
    {kUiSameAsCutList, "ktlファイルと同じ名前です"},
    {kUiHiddenTxtOpen, "（"},
    {kUiHiddenTxtClose, " ならあります。拡張子 .txt を外してください）"},
};
static_assert(std::size(kUiTexts) == kUiTextCount && KeyedInOrder(kUiTexts),
              "one row for each eUiText, in its order");

}  // namespace

const char kPromptText[] = "Press Enter Key.";
const char kEchoFromLabel[] = "cFrom = ";
const char kEchoToLabel[] = "cTo = ";
const char kFileLineLabel[] = "●ファイル：";

const char kMoreNotesLabel[] = "※ほかに";
const char kMoreNotesEnd[] = "件の注意があります。";
const char kStrictNothingWritten[] = "※注意があるため、書き込みませんでした（--strict）。";
const char kEarlierOutputPassedOver[] = "※前回の出力とみて、飛ばしました。";

const char* MessageText(eMessage message) { return kMessages[message].japanese; }

eResultCode ExitCodeFor(eMessage message) { return kMessages[message].exitCode; }

const char* DryRunText(eDryRunText text) { return kDryRunTexts[text].japanese; }

const char* HeaderText(eHeaderText text) { return kHeaderTexts[text].japanese; }

const char* UiText(eUiText text) { return kUiTexts[text].japanese; }
