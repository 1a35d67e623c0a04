/*
 * Checks which names in a mixed list of inputs and outputs count as earlier outputs, and what is
 * reported when one is skipped.
 */
#include "splice/earlier_output.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "captured_report.h"
#include "test_support.h"

TEST(EarlierOutputs, AreTheOutputsBesideTheirInputsThatHaveNoCutListOfTheirOwn) {
  TempDir dir;
  // Only these two cut lists are written, no wav, so the rows below are judged without any wav in
  // the folder.
  WriteFileBytes(dir / "own_kt.ktl", "0,1\n");
  WriteFileBytes(dir / "UP_kt.KTL", "0,1\n");
  struct {
    std::string name;  // as given on the command line
    bool earlier;
    const char* shows;
  } cases[] = {
      {dir / "song.wav", false, "an input"},
      {dir / "song_kt.wav", true, "its output"},
      {dir / "song_kt_kt.wav", true, "an output of that output"},
      {dir / "ZOOM0001.WAV", false, "an input in capitals"},
      {dir / "ZOOM0001_kt.wav", true, "its output, named in lower case as every output is"},
      {dir / "own.wav", false, "an input"},
      {dir / "own_kt.wav", false, "an output with a cut list of its own"},
      {dir / "UP.wav", false, "an input"},
      {dir / "UP_kt.wav", false, "an output with a cut list in capitals"},
      {dir / "lone_kt.wav", false, "its input is not among the names"},
      {dir / "x_KT.wav", false, "no output's name"},
      {dir / "x.wav", false, "an input"},
      {"song_kt.wav", false, "the same name in another folder"},
  };
  std::vector<std::string> baseNames;
  // All rows go in as one list because a verdict can depend on another row: song_kt is earlier
  // since song is listed, lone_kt is not since lone is missing.
  for (const auto& c : cases) baseNames.push_back(BaseNameFromArgument(c.name));
  const std::vector<bool> earlier = FindEarlierOutputs(baseNames);
  // Stops here on a size mismatch, as the loop indexes both by row.
  ASSERT_EQ(earlier.size(), baseNames.size());
  for (std::size_t i = 0; i < baseNames.size(); ++i) {
    EXPECT_EQ(earlier[i], cases[i].earlier) << cases[i].name << ": " << cases[i].shows;
  }
  // The name that was true above turns false once song is not listed with it.
  EXPECT_EQ(FindEarlierOutputs({dir / "song_kt"}), std::vector<bool>{false}) << "alone";

  CapturedReport report;
  ReportEarlierOutput("song_kt.wav", report);
  EXPECT_EQ(report.diagnostics,
            std::vector<std::string>{"song_kt.wav: ※前回の出力とみて、飛ばしました。"});
  // The notice must reach diagnostics only.
  EXPECT_TRUE(report.lines.empty());
}
