// The manual page renders without roff warnings and explains every text the program prints.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "captured_report.h"
#include "splice/messages.h"
#include "test_support.h"

namespace {

const std::string kPage = KUTSEL_SOURCE_DIR "/doc/kutsel.1";

std::string Trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
}

}  // namespace

TEST(ManualPage, RendersWithoutWarningsAndListsEveryMessage) {
  if (!HaveCommand("man")) GTEST_SKIP() << "man is not installed";
  TempDir dir;
  const std::string text = dir / "page.txt";
  const std::string warnings = dir / "warnings.txt";
  ASSERT_EQ(RunShell("LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -l '" + kPage + "' >'" + text +
                     "' 2>'" + warnings + "'"),
            0);
  EXPECT_EQ(ReadFileBytes(warnings), "");
  const std::string page = ReadFileBytes(text);

  std::vector<std::string> printed;
  for (eUiText t : {kUiPrompt, kUiEchoFrom, kUiEchoTo, kUiFileLine, kUiMoreNotesOpen,
                    kUiMoreNotesClose, kUiStrictNothingWritten, kUiEarlierOutputPassedOver}) {
    printed.push_back(UiText(t));
  }
  for (int m = 0; m < kMsgCount; ++m) printed.push_back(MessageText(static_cast<eMessage>(m)));
  for (int t = 0; t < kDryTextCount; ++t) {
    printed.push_back(DryRunText(static_cast<eDryRunText>(t)));
  }
  for (int t = 0; t < kHeaderTextCount; ++t) {
    printed.push_back(HeaderText(static_cast<eHeaderText>(t)));
  }
  CapturedReport help;
  PrintHelp(help);
  for (const std::string& row : help.lines) {
    if (!row.empty()) printed.push_back(row);
  }
  for (const std::string& text : printed) {
    const std::string shown = Trimmed(text);
    EXPECT_NE(page.find(shown), std::string::npos) << "missing from the manual: " << shown;
  }
}

// One version number: the build's, which --version prints and the package carries, is the one
// the manual's title and the newest changelog and NEWS entries give.
TEST(ManualPage, TheManualTheChangelogAndTheNewsGiveTheBuildsVersion) {
  const std::string version = KUTSEL_VERSION;
  EXPECT_NE(ReadFileBytes(kPage).find("\"kutsel " + version + "\""), std::string::npos);
  const std::string changelog = ReadFileBytes(KUTSEL_SOURCE_DIR "/packaging/debian/changelog");
  EXPECT_EQ(changelog.rfind("kutsel (" + version + ")", 0), 0u) << "the newest entry first";
  const std::string news = ReadFileBytes(KUTSEL_SOURCE_DIR "/NEWS");
  EXPECT_NE(news.find("* " + version + " ("), std::string::npos);
}
