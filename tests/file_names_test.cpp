// The names a run derives from its base name, the one place that spells them.
#include "splice/file_names.h"

#include <gtest/gtest.h>

#include "test_support.h"

TEST(NamesOfRun, TheNameGivenOrTheLowerCaseNameWinsAndTheCapitalsAreReadWhereOnlyTheyExist) {
  TempDir dir;
  WriteFileBytes(dir / "ZOOM0001.WAV", "");
  WriteFileBytes(dir / "ZOOM0001.KTL", "");
  WriteFileBytes(dir / "both.wav", "");
  WriteFileBytes(dir / "both.WAV", "");
  WriteFileBytes(dir / "both.KTL", "");
  WriteFileBytes(dir / "both.ktl", "");
  WriteFileBytes(dir / "take.Wav", "");
  struct {
    const char* base;
    const char* argument;  // the file name as given; "" for a base name alone
    const char* input;
    const char* cutList;
  } cases[] = {
      {"ZOOM0001", "", "ZOOM0001.WAV", "ZOOM0001.KTL"},
      {"both", "", "both.wav", "both.ktl"},
      {"none", "", "none.wav", "none.ktl"},
      {"take", "take.Wav", "take.Wav", "take.ktl"},
      {"both", "both.WAV", "both.WAV", "both.ktl"},
      {"none", "none.Wav", "none.wav", "none.ktl"},
      {"both", "both.ktl", "both.wav", "both.ktl"},
  };
  // A file system that folds case (Windows') finds the lower-case name itself.
  const bool foldsCase = PathExists(dir / "ZOOM0001.wav");
  for (const auto& c : cases) {
    if (foldsCase && std::string(c.base) != "both" && std::string(c.base) != "none") continue;
    const std::string argument = *c.argument != '\0' ? dir / c.argument : "";
    const sRunNames names = NamesOfRun(dir / c.base, argument, "", "");
    EXPECT_EQ(names.inputName, dir / c.input) << c.base << " " << c.argument;
    EXPECT_EQ(names.cutListName, dir / c.cutList) << c.base;
    EXPECT_EQ(names.outputName, dir / (std::string(c.base) + "_kt.wav")) << c.base;
  }
  const sRunNames given = NamesOfRun(dir / "both", "", "spans.txt", "-");
  EXPECT_EQ(given.inputName, dir / "both.wav");
  EXPECT_EQ(given.cutListName, "spans.txt") << "-c names the list as given";
  EXPECT_EQ(given.outputName, "-") << "-o names the output as given";
  EXPECT_EQ(HiddenTextName("song.ktl"), "song.ktl.txt");
}

TEST(InputBaseOfOutput, IsTheBaseNameBeforeTheOutputsSuffix) {
  std::string input;
  EXPECT_TRUE(InputBaseOfOutput("dir/song_kt", input));
  EXPECT_EQ(input, "dir/song");
  EXPECT_TRUE(InputBaseOfOutput("_kt", input));
  EXPECT_EQ(input, "");
  for (const char* base : {"song", "song_KT", "kt", "song_kt.wav"}) {
    EXPECT_FALSE(InputBaseOfOutput(base, input)) << base;
  }
}

TEST(SplitNames, LabelsAreMadeSafeInTheOrderGiven) {
  struct {
    const char* label;
    const char* safe;
  } cases[] = {
      {"intro, take 2", "intro, take 2"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x7F" "del", "tab_here_del"},
      {"  .hidden. ", "hidden"},
      {"...", ""},
      {" ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeLabel(c.label), c.safe) << c.label;
  const std::string seventyNine(79, 'x');
  EXPECT_EQ(SafeLabel(seventyNine + "\xE3\x81\x82" "tail"), seventyNine)
      << "never half a character at the cut";
  EXPECT_EQ(SafeLabel(std::string(78, 'x') + " . more"), std::string(78, 'x'))
      << "the cut first, then the spaces and dots it leaves at the end";
  EXPECT_EQ(SafeLabel(std::string(80, 'y') + "z"), std::string(80, 'y'));
}

TEST(SplitNames, NumbersAreAsWideAsTheCountAndAtLeastThreeDigits) {
  EXPECT_EQ(NumberWidth(0), 3);
  EXPECT_EQ(NumberWidth(999), 3);
  EXPECT_EQ(NumberWidth(1000), 4);
  EXPECT_EQ(NumberWidth(100000), 6);
  EXPECT_EQ(SplitFileName("dir/song", 7, 3, ""), "dir/song_kt_007.wav");
  EXPECT_EQ(SplitFileName("song", 12, 4, "intro"), "song_kt_0012_intro.wav");
  EXPECT_EQ(SplitStem("rec/song", ""), "rec/song");
  EXPECT_EQ(SplitStem("rec/song", "out"), "out/song");
  EXPECT_EQ(SplitStem("rec/song", "out/"), "out/song");
}

TEST(SplitNames, AnEarlierSplitsFileIsTheStemAndANumberAndAnythingAfterIt) {
  for (const char* name : {"song_kt_004.wav", "song_kt_1_x.wav", "song_kt_12_.wav"}) {
    EXPECT_TRUE(IsSplitFileName(name, "song")) << name;
  }
  for (const char* name : {"song_kt.wav", "song_kt_.wav", "song_kt_01x.wav", "song_kt_001.WAV",
                           "songs_kt_001.wav", "song_kt_001.wav.kutsel-tmp"}) {
    EXPECT_FALSE(IsSplitFileName(name, "song")) << name;
  }
}
