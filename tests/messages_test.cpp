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
