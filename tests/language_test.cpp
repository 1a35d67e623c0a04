// The language of the messages follows the locale as gettext's programs choose it; the
// Japanese bytes are the design's whatever else changes. The English texts have no source but
// the message table itself, so they are compared with its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "captured_report.h"
#include "splice/messages.h"
#include "test_support.h"

namespace {

// The usage and help lines in one language, as the table gives them, each with its line feed.
std::string HelpIn(eLanguage language) {
  SetTextLanguage(language);
  CapturedReport help;
  PrintHelp(help);
  SetTextLanguage(eLanguage::kJapanese);
  return help.Text();
}

}  // namespace

TEST(LanguageFor, TakesTheFirstLanguageThatDecides) {
  struct {
    std::vector<std::string> languages;
    eLanguage language;
  } cases[] = {
      {{}, eLanguage::kJapanese},
      {{"en"}, eLanguage::kEnglish},
      {{"en_US.UTF-8"}, eLanguage::kEnglish},
      {{"ja_JP.UTF-8"}, eLanguage::kJapanese},
      {{"C"}, eLanguage::kJapanese},
      {{"C.UTF-8"}, eLanguage::kJapanese},
      {{"POSIX"}, eLanguage::kJapanese},
      {{"fr_FR.UTF-8"}, eLanguage::kJapanese},
      {{"fr", "en"}, eLanguage::kEnglish},
      {{"fr", "ja", "en"}, eLanguage::kJapanese},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageFor(c.languages), c.language)
        << (c.languages.empty() ? "none" : c.languages.front());
  }
}

TEST(Language, FollowsLanguageThenLcAllLcMessagesAndLang) {
  const std::string japanese = HelpIn(eLanguage::kJapanese);
  const std::string english = HelpIn(eLanguage::kEnglish);
  ASSERT_NE(japanese, english);
  struct {
    const char* environment;
    std::string expected;  // standard output of --help
  } cases[] = {
      {"", Sjis(japanese)},
      {"LC_ALL=C", Sjis(japanese)},
      {"LANGUAGE=en", english},
      {"LANGUAGE=en LC_ALL=C", Sjis(japanese)},  // gettext passes LANGUAGE over in C
      {"LANGUAGE=en LANG=C.UTF-8", english},  // as glibc's gettext, which reads it there
      {"LANGUAGE=en LANG=ja_JP.UTF-8", english},
      {"LANGUAGE=fr:en", english},
      {"LANGUAGE=fr LANG=en_US.UTF-8", japanese},
      {"LANG=en_US.UTF-8", english},
      {"LC_MESSAGES=en_GB LANG=ja_JP.UTF-8", english},
      {"LC_ALL=C LANG=en_US.UTF-8", Sjis(japanese)},
      {"LC_ALL=C.UTF-8", japanese},
      {"LANG=de_DE.UTF-8", japanese},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir / "out";
    ASSERT_EQ(RunShell(std::string("cd '") + dir.path() + "' && env " + c.environment + " '" +
                       KUTSEL_PROGRAM "' --help </dev/null >'" + out + "'"),
              0)
        << c.environment;
    EXPECT_CONSOLE_EQ(ReadFileBytes(out), c.expected) << c.environment;
  }
}

// A run in English: the same echo, the English message, and the options the help lists are
// those of the Japanese help.
TEST(Language, ARunEndsWithItsMessageInEnglish) {
  TempDir dir;
  WriteFileBytes(dir / "song.wav", sSong().Wave());
  WriteFileBytes(dir / "song.ktl", "0,1\n");
  const std::string out = dir / "out";
  ASSERT_EQ(RunShell("cd '" + dir.path() + "' && LANGUAGE=en '" KUTSEL_PROGRAM
                     "' song.wav </dev/null >'" + out + "'"),
            0);
  SetTextLanguage(eLanguage::kEnglish);
  const std::string finished = MessageText(kMsgSpliceFinished);
  SetTextLanguage(eLanguage::kJapanese);
  EXPECT_EQ(ReadFileBytes(out), "cFrom = 0\ncTo = 1\n" + finished + "\nPress Enter Key.\n");
  std::vector<std::string> japaneseOptions;
  std::vector<std::string> englishOptions;
  for (const auto& help : {std::make_pair(eLanguage::kJapanese, &japaneseOptions),
                           std::make_pair(eLanguage::kEnglish, &englishOptions)}) {
    for (const std::string& line : TextLines(HelpIn(help.first))) {
      if (line.rfind("  -", 0) == 0) help.second->push_back(line.substr(0, line.find("  ", 3)));
    }
  }
  EXPECT_EQ(japaneseOptions, englishOptions);
}
