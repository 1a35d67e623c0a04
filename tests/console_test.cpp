/*
 * Checks how command-line arguments become a request, and how an argument becomes the base name
 * used for its files. Each test walks a table, so a new rule needs only a new row, and the text
 * after << names the row that failed.
 */
#include "app/console.h"

#include <gtest/gtest.h>

TEST(BaseNameFromArgument, CutsAtTheLastDotOfTheWholeArgument) {
  struct {
    const char* argument;
    const char* baseName;
    const char* shows;
  } cases[] = {
      {"aaa.wav", "aaa", "the wav file's name"},
      {"aaa.ktl", "aaa", "the cut list's name works the same"},
      {"aaa", "aaa", "no dot: the whole argument"},
      {"song.x.wav", "song.x", "only the last dot counts"},
      {"my.dir/song", "my", "a dot in a directory part counts too"},
      {"dir/sub/take.wav", "dir/sub/take", "directories are kept"},
      {".wav", "", "nothing before the dot: empty base name"},
      {"", "", "empty argument"},
      {"trailing.", "trailing", "a final dot"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseNameFromArgument(c.argument), c.baseName) << c.shows;
  }
}

TEST(ReadRequest, KnowsTheOptionsAndTakesEverythingElseAsTheFile) {
  struct {
    std::vector<std::string> arguments;
    eRequest kind;
    const char* fileName;
  } cases[] = {
      {{}, kRequestUsage, ""},
      {{"--help"}, kRequestHelp, ""},
      {{"-h"}, kRequestHelp, ""},
      {{"--version"}, kRequestVersion, ""},
      {{"--help", "song.wav"}, kRequestHelp, ""},
      {{"song.wav", "--help"}, kRequestSplice, "song.wav"},
      {{"--", "-h"}, kRequestSplice, "-h"},
      {{"--", "--", "x"}, kRequestSplice, "--"},
      {{"--"}, kRequestUsage, ""},
      {{"-x.wav"}, kRequestSplice, "-x.wav"},
      {{"-"}, kRequestSplice, "-"},
      {{"--HELP"}, kRequestSplice, "--HELP"},
      {{"--vers"}, kRequestSplice, "--vers"},
      {{""}, kRequestSplice, ""},
  };
  for (const auto& c : cases) {
    std::string shown = "arguments:";
    for (const std::string& a : c.arguments) shown += " '" + a + "'";
    const sRequest request = ReadRequest(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << shown;
    EXPECT_EQ(request.fileName, c.fileName) << shown;
  }
}
