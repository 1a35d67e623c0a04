// The CUE sheet reader over a table of sheets: each track from its INDEX 01 to the next, the
// FILE lines that name the input, and the tracks that give no span.
#include <gtest/gtest.h>

#include "reader_cases.h"

TEST(ReadCueSheetRecords, ReadsTheInputsTracksEachToTheNext) {
  const Bytes rip =
      "REM GENRE Rock\nREM DATE 1999\nPERFORMER \"Band\"\nTITLE \"Album\"\n"
      "FILE \"Band - Album.wav\" WAVE\n"
      "  TRACK 01 AUDIO\n    TITLE \"One\"\n    PERFORMER \"Band\"\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    TITLE \"Two \"live\"\"\n    INDEX 00 00:01:00\n"
      "    INDEX 01 00:02:37\n"
      "  TRACK 03 AUDIO\n    FLAGS DCP\n    TITLE \"Three\"\n    INDEX 01 00:04:00\n";
  ExpectCases({
      {"cue",
       "a CD rip: one FILE, its name whatever it is",
       rip,
       {"9 0 2.49333333 [One]", "13 2.49333333 4 [Two \"live\"]", "17 4 end [Three]"}},
      {"cue",
       "no TITLE, CRLF, INDEX 00 then 01, lower case",
       "FILE x.wav WAVE\r\ntrack 01 audio\r\nindex 00 00:00:00\r\nindex 01 00:01:00\r\n",
       {"4 1 end"}},
      {"cue",
       "frames of 75, a track without INDEX 01, a data track",
       "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 01 00:01:75\nTRACK 03 AUDIO\nINDEX 00 00:03:00\nTRACK 04 AUDIO\n"
       "INDEX 01 00:04:00\n",
       // The track above a note waits for its end, so the note comes first.
       {"6 skip !noIndex", "5 2 4 !cueTimeOver", "9 4 end"}},
      {"cue",
       "a start that cannot be read: the track before runs on",
       "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 0:0\n"
       "TRACK 03 AUDIO\nINDEX 01 00:03:00\n",
       {"5 skip !startUnreadable", "3 0 3", "7 3 end"}},
      {"cue",
       "tracks that run backwards",
       "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:03:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n",
       {"3 skip !endBeforeStart", "5 1 end"}},
  });
  // Several FILE lines: only the tracks of those naming the input, by its last component, in
  // any case; a track's INDEX 01 decides its FILE, and the last of a FILE runs to the end.
  const Bytes perTrack =
      "FILE \"C:\\rips\\01.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"A\"\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nTITLE \"B\"\nINDEX 00 00:03:00\n"
      "FILE \"02.WAV\" WAVE\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:02:00\n";
  EXPECT_EQ(ReadAll("cue", perTrack, "x/01.wav"), (std::vector<std::string>{"4 0 end [A]"}));
  EXPECT_EQ(ReadAll("cue", perTrack, "02.wav"),
            (std::vector<std::string>{"9 0 2 [B]", "11 2 end"}));
  EXPECT_EQ(ReadAll("cue", perTrack, "other.wav"),
            (std::vector<std::string>{"1 skip !noFileForInput"}));
}
