#include "app/command_line.h"

#include <gtest/gtest.h>

#include "captured_report.h"
#include "platform/files.h"
#include "splice/messages.h"

TEST(BaseNameFromArgument, CutsAtTheLastDotOfTheLastPathComponent) {
  // Windows also separates folders with '\' and a drive with ':'; elsewhere they are name bytes.
  const bool windowsNames = IsPathSeparator('\\');
  struct {
    const char* argument;
    const char* baseName;
    const char* windowsBaseName;
    const char* shows;
  } cases[] = {
      {"aaa.wav", "aaa", "aaa", "the wav file's name"},
      {"aaa.ktl", "aaa", "aaa", "the cut list's name works the same"},
      {"aaa", "aaa", "aaa", "no dot: the whole argument"},
      {"song.x.wav", "song.x", "song.x", "only the last dot counts"},
      {"./song", "./song", "./song", "the current folder"},
      {"../rec/ZOOM0001", "../rec/ZOOM0001", "../rec/ZOOM0001", "a folder above"},
      {"my.dir/song", "my.dir/song", "my.dir/song", "a dot in a folder does not count"},
      {"my.dir/song.wav", "my.dir/song", "my.dir/song", "the name's own dot does"},
      {"dir/sub/take.wav", "dir/sub/take", "dir/sub/take", "folders are kept"},
      {"dir/.wav", "dir/", "dir/", "nothing before the dot in the name"},
      {"my.dir/", "my.dir/", "my.dir/", "a folder alone"},
      {".wav", "", "", "nothing before the dot: empty base name"},
      {"", "", "", "empty argument"},
      {"trailing.", "trailing", "trailing", "a final dot"},
      {"my.dir\\song", "my", "my.dir\\song", "a backslash"},
      {"C:.\\rec.d\\take.wav", "C:.\\rec.d\\take", "C:.\\rec.d\\take", "a drive and backslashes"},
      {"C:song", "C:song", "C:song", "a drive's colon before a name without a dot"},
      {"a.b:song", "a", "a.b:song", "a colon before the name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseNameFromArgument(c.argument), windowsNames ? c.windowsBaseName : c.baseName)
        << c.shows;
  }
}

TEST(ReadRequest, ReadsOptionsAnywhereAsGetoptLongDoes) {
  using Names = std::vector<std::string>;
  struct {
    Names arguments;
    eRequest kind;
    Names fileNames;
    const char* flags;  // n dry run, y no wait, s skip chunks, t strict
    const char* output;
    const char* cutList;
  } cases[] = {
      {{}, kRequestUsage, {}, "", "", ""},
      {{"-y"}, kRequestUsage, {}, "y", "", ""},
      {{"--help"}, kRequestHelp, {}, "", "", ""},
      {{"song.wav", "-h"}, kRequestHelp, {}, "", "", ""},
      {{"--version"}, kRequestVersion, {}, "", "", ""},
      {{"--version", "--help"}, kRequestHelp, {}, "", "", ""},
      {{"a.wav", "b.ktl", "c"}, kRequestSplice, {"a.wav", "b.ktl", "c"}, "", "", ""},
      {{"song.wav", "-n"}, kRequestSplice, {"song.wav"}, "n", "", ""},
      {{"-ny", "a"}, kRequestSplice, {"a"}, "ny", "", ""},
      {{"-nsy", "a"}, kRequestSplice, {"a"}, "nsy", "", ""},
      {{"--dry-run", "--no-wait", "--skip-chunks", "--strict", "a"},
       kRequestSplice, {"a"}, "nyst", "", ""},
      {{"--dry", "a"}, kRequestSplice, {"a"}, "n", "", ""},  // an unambiguous abbreviation
      {{"-o", "out.wav", "in"}, kRequestSplice, {"in"}, "", "out.wav", ""},
      {{"in", "--output=out.wav"}, kRequestSplice, {"in"}, "", "out.wav", ""},
      {{"--output", "out.wav", "in"}, kRequestSplice, {"in"}, "", "out.wav", ""},
      {{"-oout.wav", "in"}, kRequestSplice, {"in"}, "", "out.wav", ""},
      {{"-no", "-", "in"}, kRequestSplice, {"in"}, "n", "-", ""},
      {{"-c", "all.ktl", "a", "b"}, kRequestSplice, {"a", "b"}, "", "", "all.ktl"},
      {{"--cut-list=x.txt", "a"}, kRequestSplice, {"a"}, "", "", "x.txt"},
      {{"--", "-h"}, kRequestSplice, {"-h"}, "", "", ""},
      {{"-n", "--", "-n", "--"}, kRequestSplice, {"-n", "--"}, "n", "", ""},
      {{"--", "--", "x"}, kRequestSplice, {"--", "x"}, "", "", ""},
      {{"--"}, kRequestUsage, {}, "", "", ""},
      {{"-n"}, kRequestHelp, {}, "n", "", ""},
      {{"-"}, kRequestSplice, {"-"}, "", "", ""},
      {{"./-x.wav"}, kRequestSplice, {"./-x.wav"}, "", "", ""},
      {{""}, kRequestSplice, {""}, "", "", ""},
      {{"--bogus"}, kRequestError, {}, "", "", ""},
      {{"a", "-x"}, kRequestError, {}, "", "", ""},
      {{"-nx", "a"}, kRequestError, {}, "n", "", ""},
      {{"--HELP"}, kRequestError, {}, "", "", ""},
      {{"a", "-o"}, kRequestError, {}, "", "", ""},
      {{"a", "--output"}, kRequestError, {}, "", "", ""},
      {{"--dry-run=yes", "a"}, kRequestError, {}, "", "", ""},
      {{"-o", "x.wav", "a", "b"}, kRequestError, {}, "", "x.wav", ""},
  };
  for (const auto& c : cases) {
    std::string shown = "arguments:";
    for (const std::string& a : c.arguments) shown += " '" + a + "'";
    const sRequest request = ReadRequest(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << shown;
    if (c.kind == kRequestError) {
      EXPECT_EQ(request.error.rfind("kutsel: ", 0), 0u) << shown;
      EXPECT_NE(request.error.find("--help"), std::string::npos) << shown;
      continue;
    }
    const std::string flags = c.flags;
    EXPECT_EQ(request.fileNames, c.fileNames) << shown;
    EXPECT_EQ(request.options.dryRun, flags.find('n') != std::string::npos) << shown;
    EXPECT_EQ(request.noWait, flags.find('y') != std::string::npos) << shown;
    EXPECT_EQ(request.options.skipChunks, flags.find('s') != std::string::npos) << shown;
    EXPECT_EQ(request.options.strict, flags.find('t') != std::string::npos) << shown;
    EXPECT_EQ(request.options.outputName, c.output) << shown;
    EXPECT_EQ(request.options.cutListName, c.cutList) << shown;
  }
}

TEST(ReadRequest, NamesTheOptionThatIsWrongAndHow) {
  // Worded as getopt_long's own messages tell the slips apart.
  const std::string unknown = "不明なオプションです: ";
  const std::string missing = "オプションに値がありません: ";
  const std::string ambiguous = "どのオプションか決まりません: ";
  const std::string noValue = "値をとらないオプションです: ";
  struct {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"--bogus=1", "a"}, unknown + "--bogus"},
      {{"-nx", "a"}, unknown + "-x"},
      {{"--=x", "a"}, unknown + "--"},
      {{"a", "-o"}, missing + "-o"},
      {{"a", "--cut-list"}, missing + "--cut-list"},
      {{"--no", "a"}, ambiguous + "--no (--no-clobber, --no-wait)"},
      {{"--s", "a"}, ambiguous + "--s (--skip-chunks, --split, --strict)"},
      {{"--dry-run=1", "a"}, noValue + "--dry-run"},
      {{"--dry=1", "a"}, noValue + "--dry"},  // an abbreviation of one option only
  };
  for (const auto& c : cases) {
    const std::string error = ReadRequest(c.arguments).error;
    EXPECT_NE(error.find(": " + c.named + "（"), std::string::npos) << error;
  }
}

TEST(RunEachFile, TheWorstCodeWinsAndAFailureIsWorseThanANote) {
  struct {
    std::vector<int> codes;
    int worst;
  } cases[] = {
      {{0}, 0},       {{3}, 3},    {{0, 0, 0}, 0}, {{0, 3, 0}, 3},
      {{3, 1, 0}, 1}, {{1, 3}, 1}, {{2, 3, 1}, 2}, {{1, 2, 1}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names(c.codes.size(), "x");
    std::size_t next = 0;
    CapturedReport report;
    const int worst =
        RunEachFile(names, false, report,
                    [&](const std::string&, const std::string&) { return c.codes[next++]; });
    EXPECT_EQ(worst, c.worst) << "runs: " << testing::PrintToString(c.codes);
    EXPECT_EQ(next, c.codes.size());
  }
}
