// The readers of LosslessCut's CSV and Kaldi's segments over tables of lists.
#include <gtest/gtest.h>

#include "reader_cases.h"

TEST(ReadLosslessCutRecords, ReadsItsDocumentedRows) {
  ExpectCases({
      {"csv",
       "LosslessCut's own example",
       ",56.9568,First segment starting at 0\n70,842.33,\"Another quoted label\"\n1234,,Last "
       "segment\n",
       {"1 0 56.9568 [First segment starting at 0]", "2 70 842.33 [Another quoted label]",
        "3 1234 end [Last segment]"}},
      {"csv",
       "quotes, commas and line ends in a name; CRLF; no name; extra columns",
       "1,2,\"a, \"\"b\"\"\r\nc\"\r\n3,4\r\n5,6,,x,\"y\nz\"\n7,8,name\n",
       {"1 1 2 [a, \"b\"\nc]", "3 3 4", "4 5 6", "6 7 8 [name]"}},
      {"csv",
       "human-readable times, blanks around numbers",
       "00:00:01.500, 00:00:02.250 ,x\n",
       {"1 1.5 2.25 [x]"}},
      {"csv",
       "a header row, a row without a comma, one that runs backwards",
       "start,end,name\n12\n5,4,b\n",
       {"1 skip [name] !startUnreadable !endUnreadable", "2 skip !missingField",
        "3 skip [b] !endBeforeStart"}},
      {"csv",
       "a quote the text never closes",
       "1,2,\"open\nrest",
       {"1 1 2 [open\nrest] !openQuote"}},
  });
}

TEST(ReadKaldiRecords, ReadsTheInputsRecordingOrTheOnlyOne) {
  const Bytes two = "song-0001 song 0.50 1.25\nother-0001 other 0 1\nsong-0002\tsong\t2.0\t-1\n";
  ExpectCases({
      {"kaldi",
       "the input's recording among others",
       two,
       {"1 0.5 1.25 [song-0001]", "3 2 end [song-0002]"}},
      {"kaldi",
       "one recording of another name: every line",
       "utt1 rec 1 2\nutt2 rec 3 4 0\n",
       {"1 1 2 [utt1]", "2 3 4 [utt2]"}},
      {"kaldi",
       "several, none the input's",
       "a r1 1 2\nb r2 3 4\n",
       {"1 skip !noRecordingForInput"}},
      {"kaldi",
       "slips",
       "x\ny song 1\nz song 1 2 0 extra\nw song a 2\nv song 3 2\n\n",
       {"1 skip !missingField", "2 skip [y] !missingField", "3 skip [z] !extraFields",
        "4 skip [w] !startUnreadable", "5 skip [v] !endBeforeStart"}},
  });
}
