// Every text the program prints: each message with its exit code, the usage and help rows, and
// the Shift_JIS a file or a pipe gets, checked against the C library's own CP932 encoder.
#include "splice/messages.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "captured_report.h"
#include "platform/terminal.h"
#include "test_support.h"

namespace {

struct sMessageCase {
  eMessage message;
  const char* utf8;
  int exitCode;
};

const sMessageCase kMessageCases[] = {
    {kMsgWavOpenFailed, "wavファイルが開けませんでした。", 1},
    {kMsgFormatErrorRiff, "wavファイルのフォーマットエラー(RIFF)です。", 2},
    {kMsgFormatErrorWave, "wavファイルのフォーマットエラー(WAVE)です。", 2},
    {kMsgFormatErrorFmt, "wavファイルのフォーマットエラー(fmt)です。", 2},
    {kMsgFormatErrorData, "wavファイルのフォーマットエラー(data)です。", 2},
    {kMsgKtlOpenFailed, "ktlファイルが開けませんでした。", 1},
    {kMsgOutputOpenFailed, "出力ファイルが開けませんでした。", 1},
    {kMsgOutputTooLarge, "出力ファイルが大きすぎます。", 1},
    {kMsgOutputWriteFailed, "出力ファイルの書き込みに失敗しました。", 1},
    {kMsgWavReadFailed, "wavファイルの読み込みに失敗しました。", 1},
    {kMsgSpliceFinished, "wav切り貼りが終了しました。", 0},
    {kMsgNoCueChunk, "wavファイルにcueチャンクがありません。", 2},
};

struct sDryTextCase {
  eDryRunText text;
  const char* utf8;
};

const sDryTextCase kDryTextCases[] = {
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
    {kDrySkippedEntry, "行目：この項目は区間になりません"},
    {kDryNoteStartUnreadable, "  ※開始の時刻が読めないため、読み飛ばしました。"},
    {kDryNoteStartPartOver, "  ※開始の時刻に60以上の分か秒があり、そのまま足しています。"},
    {kDryNoteEndUnreadable, "  ※終了の時刻が読めないため、読み飛ばしました。"},
    {kDryNoteEndPartOver, "  ※終了の時刻に60以上の分か秒があり、そのまま足しています。"},
    {kDryNoteCueTimeOver,
     "  ※INDEXの秒が60以上かフレームが75以上で、そのまま足しています。"},
    {kDryNoteEndBeforeStart, "  ※終了が開始より前にあるため、読み飛ばしました。"},
    {kDryNoteMissingField, "  ※項目が足りないため、読み飛ばしました。"},
    {kDryNoteExtraFields, "  ※項目が多すぎるため、読み飛ばしました。"},
    {kDryNoteNoTimeLine, "  ※時刻の行がないため、読み飛ばしました。"},
    {kDryNoteNoIndex, "  ※INDEX 01のないトラックのため、読み飛ばしました。"},
    {kDryNoteOpenQuote, "  ※引用符が閉じないまま終わっています。"},
    {kDryNoteNotWebVtt, "  ※最初の行がWEBVTTではありません（字幕はそのまま読みます）。"},
    {kDryNoteNoFileForInput,
     "  ※この入力の名前のFILE行がないため、どのトラックも読み飛ばしました。"},
    {kDryNoteNoRecordingForInput,
     "  ※この入力の名前の録音IDがないため、どの行も読み飛ばしました。"},
    {kDryNotePointPastAudio, "  ※音声より後ろのマーカーのため、読み飛ばしました。"},
    {kDryNotePointsCut,
     "  ※cueチャンクが大きすぎるか切れているため、残りは読み飛ばしました。"},
    {kDryKeptPiece, "残す部分 "},
    {kDryKeptStart, "：開始 "},
    {kDryKeptBytes, "、"},
    {kDryFileLine, "ファイル："},
    {kDryFileBytes, "、"},
    {kDryManifestLine, "一覧ファイル："},
};

// The fixed labels and the texts of a run's notes on standard error, beside the dry run's.
struct sUiTextCase {
  eUiText text;
  const char* utf8;
};

const sUiTextCase kUiTextCases[] = {
    {kUiPrompt, "Press Enter Key."},
    {kUiEchoFrom, "cFrom = "},
    {kUiEchoTo, "cTo = "},
    {kUiFileLine, "●ファイル："},
    {kUiMoreNotesOpen, "※ほかに"},
    {kUiMoreNotesClose, "件の注意があります。"},
    {kUiStrictNothingWritten, "※注意があるため、書き込みませんでした（--strict）。"},
    {kUiEarlierOutputPassedOver, "※前回の出力とみて、飛ばしました。"},
    {kUiSameFileAsInput, "入力のwavファイル「"},
    {kUiSameFileAsCutList, "ktlファイル「"},
    {kUiSameFileAsOutput, "ほかの出力ファイル「"},
    {kUiSameFileClose, "」と同じファイルです"},
    {kUiEarlierSplitLeft, "※前回の分割のファイルで、今回は書かないため、そのままにしました："},
    {kUiNoClobberPassedOver, "※すでにあるため、この入力には何も書きませんでした（--no-clobber）。"},
    {kUiReplacedFiles, "※新しくなったファイル："},
    {kUiNotReplacedFiles, "※前のままのファイル："},
};

}  // namespace

TEST(Messages, EachMessageHasItsTextAndItsExitCode) {
  ASSERT_EQ(std::size(kMessageCases), static_cast<std::size_t>(kMsgCount));
  for (const auto& c : kMessageCases) {
    EXPECT_STREQ(MessageText(c.message), c.utf8);
    EXPECT_EQ(ExitCodeFor(c.message), c.exitCode) << c.utf8;
  }
  ASSERT_EQ(std::size(kDryTextCases), static_cast<std::size_t>(kDryTextCount));
  for (const auto& c : kDryTextCases) EXPECT_STREQ(DryRunText(c.text), c.utf8);
  for (const auto& c : kUiTextCases) EXPECT_STREQ(UiText(c.text), c.utf8);
}

TEST(Messages, UsageAndHelpPrintTheirRowsInOrder) {
  CapturedReport usage;
  PrintUsage(usage);
  EXPECT_EQ(usage.lines, std::vector<std::string>(kExpectedUsageRows.begin(),
                                                  kExpectedUsageRows.end()));
  CapturedReport help;
  PrintHelp(help);
  std::vector<std::string> expected(kExpectedUsageRows.begin(), kExpectedUsageRows.end());
  expected.insert(expected.end(), kExpectedOptionRows.begin(), kExpectedOptionRows.end());
  EXPECT_EQ(help.lines, expected);
}

TEST(Messages, EveryTextHasItsShiftJisBytesForAFileOrAPipe) {
  std::vector<std::string> texts;
  for (const auto& c : kMessageCases) texts.push_back(c.utf8);
  for (const auto& c : kDryTextCases) texts.push_back(c.utf8);
  CapturedReport help;
  PrintHelp(help);
  texts.insert(texts.end(), help.lines.begin(), help.lines.end());
  for (const auto& c : kUiTextCases) texts.push_back(c.utf8);
  for (int text = 0; text < kHeaderTextCount; ++text) {
    texts.push_back(HeaderText(static_cast<eHeaderText>(text)));
  }
  for (int text = 0; text < kUiTextCount; ++text) texts.push_back(UiText(static_cast<eUiText>(text)));
  for (const std::string& text : texts) EXPECT_EQ(ShiftJisFromUtf8(text), Sjis(text)) << text;
}

TEST(Messages, CharactersWithoutAShiftJisFormBecomeQuestionMarks) {
  struct {
    const char* utf8;
    const char* sjis;
    const char* shows;
  } cases[] = {
      {"a\xF0\x9F\x8E\xB5" "b", "a?b", "an emoji, which code page 932 lacks"},
      {"\xC3\xA9", "?", "e with an acute accent"},
      {"x\xFFy", "x?y", "a byte that is no UTF-8"},
      {"\xE3\x81", "??", "a character cut off at the end"},
      {"ｶﾅ", "\xB6\xC5", "half-width katakana, one byte each"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShiftJisFromUtf8(c.utf8), c.sjis) << c.shows;
}
