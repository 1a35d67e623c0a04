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

TEST(ReadRequest, KnowsTheOptionsInFirstPlaceAndTakesEverythingElseAsFiles) {
  using Names = std::vector<std::string>;
  struct {
    Names arguments;
    eRequest kind;
    Names fileNames;
    bool dryRun;
  } cases[] = {
      {{}, kRequestUsage, {}, false},
      {{"--help"}, kRequestHelp, {}, false},
      {{"-h"}, kRequestHelp, {}, false},
      {{"--version"}, kRequestVersion, {}, false},
      {{"--help", "song.wav"}, kRequestHelp, {}, false},
      {{"song.wav", "--help"}, kRequestSplice, {"song.wav", "--help"}, false},
      {{"a.wav", "b.ktl", "c"}, kRequestSplice, {"a.wav", "b.ktl", "c"}, false},
      {{"--", "-h"}, kRequestSplice, {"-h"}, false},
      {{"--", "--", "x"}, kRequestSplice, {"--", "x"}, false},
      {{"--"}, kRequestUsage, {}, false},
      {{"-n", "a", "b"}, kRequestSplice, {"a", "b"}, true},
      {{"--dry-run", "a"}, kRequestSplice, {"a"}, true},
      {{"-n", "--", "-n", "--"}, kRequestSplice, {"-n", "--"}, true},
      {{"-n", "-h"}, kRequestSplice, {"-h"}, true},
      {{"-n"}, kRequestHelp, {}, true},
      {{"-n", "--"}, kRequestHelp, {}, true},
      {{"a", "-n"}, kRequestSplice, {"a", "-n"}, false},
      {{"--", "-n", "a"}, kRequestSplice, {"-n", "a"}, false},
      {{"-x.wav"}, kRequestSplice, {"-x.wav"}, false},
      {{"-"}, kRequestSplice, {"-"}, false},
      {{"--HELP"}, kRequestSplice, {"--HELP"}, false},
      {{"--dry"}, kRequestSplice, {"--dry"}, false},
      {{""}, kRequestSplice, {""}, false},
  };
  for (const auto& c : cases) {
    std::string shown = "arguments:";
    for (const std::string& a : c.arguments) shown += " '" + a + "'";
    const sRequest request = ReadRequest(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << shown;
    EXPECT_EQ(request.fileNames, c.fileNames) << shown;
    EXPECT_EQ(request.options.dryRun, c.dryRun) << shown;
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
        RunEachFile(names, report, [&](const std::string&) { return c.codes[next++]; });
    EXPECT_EQ(worst, c.worst) << "runs: " << testing::PrintToString(c.codes);
    EXPECT_EQ(next, c.codes.size());
  }
}
