// Every text the program prints, checked against the C library's own CP932 encoder.
#include "splice/messages.h"

#include <gtest/gtest.h>

#include <iterator>

#include "test_support.h"

TEST(Messages, EngineMessagesAreTheirShiftJisBytes) {
  struct {
    eMessage message;
    const char* utf8;
  } cases[] = {
      {kMsgWavOpenFailed, "wavファイルが開けませんでした。"},
      {kMsgFormatErrorRiff, "wavファイルのフォーマットエラー(RIFF)です。"},
      {kMsgFormatErrorWave, "wavファイルのフォーマットエラー(WAVE)です。"},
      {kMsgFormatErrorFmt, "wavファイルのフォーマットエラー(fmt)です。"},
      {kMsgFormatErrorData, "wavファイルのフォーマットエラー(data)です。"},
      {kMsgKtlOpenFailed, "ktlファイルが開けませんでした。"},
      {kMsgOutputOpenFailed, "出力ファイルが開けませんでした。"},
      {kMsgOutputTooLarge, "出力ファイルが大きすぎます。"},
      {kMsgOutputWriteFailed, "出力ファイルの書き込みに失敗しました。"},
      {kMsgWavReadFailed, "wavファイルの読み込みに失敗しました。"},
      {kMsgSpliceFinished, "wav切り貼りが終了しました。"},
  };
  ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<std::size_t>(kMsgCount));
  for (const auto& c : cases) EXPECT_EQ(MessageText(c.message), Sjis(c.utf8)) << c.utf8;
}

TEST(Messages, UsageRowsAreTheirShiftJisBytes) {
  ASSERT_EQ(std::size(kUsageRows), kExpectedUsageRows.size());
  for (std::size_t i = 0; i < kExpectedUsageRows.size(); ++i)
    EXPECT_EQ(kUsageRows[i], Sjis(kExpectedUsageRows[i])) << "row " << i + 1;
  EXPECT_STREQ(kPromptText, "Press Enter Key.");
  EXPECT_STREQ(kEchoFromLabel, "cFrom = ");
  EXPECT_STREQ(kEchoToLabel, "cTo = ");
}

TEST(Messages, HelpAndFileLineTextsAreTheirShiftJisBytes) {
  ASSERT_EQ(std::size(kOptionRows), kExpectedOptionRows.size());
  for (std::size_t i = 0; i < kExpectedOptionRows.size(); ++i)
    EXPECT_EQ(kOptionRows[i], Sjis(kExpectedOptionRows[i])) << kExpectedOptionRows[i];
  EXPECT_EQ(kFileLineLabel, Sjis("●ファイル："));
}

TEST(Messages, DryRunTextsAreTheirShiftJisBytes) {
  struct {
    eDryRunText text;
    const char* utf8;
  } cases[] = {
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
  };
  ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<std::size_t>(kDryTextCount));
  for (const auto& c : cases) EXPECT_EQ(DryRunText(c.text), Sjis(c.utf8)) << c.utf8;
}
