// Every text the program prints, checked against the C library's own CP932 encoder.
#include <gtest/gtest.h>

#include "splice/messages.h"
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
  const char* const rows[15] = {
      "kutsel - wavファイルの切り貼りをする",
      "",
      "●使い方：kutsel Filename",
      "  Filenameはwavファイルでもktlファイルでも構いません。",
      "  wavファイルがaaa.wavの場合、出力はaaa_kt.wavとなります。",
      "",
      "●ktlファイル",
      "  wavと同じ名前で拡張子をktlとしたファイル",
      "  各行に、切り取り開始位置（秒）,終了位置（同）を記述",
      "  （例）",
      "  --------",
      "  0,30",
      "  62.5,65",
      "  --------",
      "",
  };
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kUsageRows[i], Sjis(rows[i])) << "row " << i + 1;
  EXPECT_STREQ(kPromptText, "Press Enter Key.");
  EXPECT_STREQ(kEchoFromLabel, "cFrom = ");
  EXPECT_STREQ(kEchoToLabel, "cTo = ");
}
