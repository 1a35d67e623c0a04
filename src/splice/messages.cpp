#include "splice/messages.h"

namespace {

struct sMessageEntry {
  const char* text;
  eResultCode exitCode;
};

}  // namespace

// Each message with the code its run ends with, so a message and its code never part.
static const sMessageEntry kMessages[kMsgCount] = {
    {"wavファイルが開けませんでした。", kResultFileFailure},
    {"wavファイルのフォーマットエラー(RIFF)です。", kResultBadHeader},
    {"wavファイルのフォーマットエラー(WAVE)です。", kResultBadHeader},
    {"wavファイルのフォーマットエラー(fmt)です。", kResultBadHeader},
    {"wavファイルのフォーマットエラー(data)です。", kResultBadHeader},
    {"ktlファイルが開けませんでした。", kResultFileFailure},
    {"出力ファイルが開けませんでした。", kResultFileFailure},
    {"出力ファイルが大きすぎます。", kResultFileFailure},
    {"出力ファイルの書き込みに失敗しました。", kResultFileFailure},
    {"wavファイルの読み込みに失敗しました。", kResultFileFailure},
    {"wav切り貼りが終了しました。", kResultWritten},
};

const char kPromptText[] = "Press Enter Key.";
const char kEchoFromLabel[] = "cFrom = ";
const char kEchoToLabel[] = "cTo = ";
const char kFileLineLabel[] = "●ファイル：";

// In the order of eDryRunText.
static const char* const kDryRunTexts[kDryTextCount] = {
    "行目：開始 ",
    "フレーム（",
    "ブロック（",
    "秒）、長さ ",
    "秒）",
    "  ※カンマのない行が次の行とつながっています。",
    "  ※開始位置の数値の後に文字があります。",
    "  ※開始位置に数値がありません。",
    "  ※終了位置の数値の後に文字があります。",
    "  ※終了位置に数値がありません。",
    "  ※長さのない区間です。",
    "  ※一部が音声の外にあり、そこは無音になります。",
    "  ※音声の外にあり、無音になります。",
    "行目：カンマがないため、ここから後は読まれません。",
    "出力：",
    "秒、",
    "バイト",
    "  ※開始位置の時刻に60以上の分か秒があり、そのまま足しています。",
    "  ※終了位置の時刻に60以上の分か秒があり、そのまま足しています。",
    "  ※Audacityの点ラベルで、長さがありません。",
    "  ※次の行のAudacityの周波数は読み飛ばしました。",
    "  ※カンマがないため、ここから後は読まれません。",
    "  ※区間がひとつもありません。",
    "  ※出力に音声がありません。",
    "、ラベル「",
    "」",
};

const char* const kHeaderTexts[kHeaderTextCount] = {
    "「",
    "」チャンクがfmtの前にあります。-s（--skip-chunks）で読み飛ばせます。",
    "」チャンクがfmtとdataの間にあります。-s（--skip-chunks）で読み飛ばせます。",
    "」形式のファイルです。-s（--skip-chunks）で読めます。",
    "fmtチャンクの後にパディングの1バイトがあります。-s（--skip-chunks）で読めます。",
    "形式：",
    "読み飛ばし：「",
    "」チャンク、位置 ",
    "、",
    "バイト",
    "ほかに",
    "個のチャンクを読み飛ばしました。",
    "音声：位置 ",
    "から ",
};

const char kMoreNotesLabel[] = "※ほかに";
const char kMoreNotesEnd[] = "件の注意があります。";
const char kStrictNothingWritten[] = "※注意があるため、書き込みませんでした（--strict）。";
const char kEarlierOutputPassedOver[] = "※前回の出力とみて、飛ばしました。";

const char* DryRunText(eDryRunText text) { return kDryRunTexts[text]; }

const char* HeaderText(eHeaderText text) { return kHeaderTexts[text]; }

const char* MessageText(eMessage message) { return kMessages[message].text; }

eResultCode ExitCodeFor(eMessage message) { return kMessages[message].exitCode; }
