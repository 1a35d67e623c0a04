// The SRT and WebVTT readers over tables of subtitle files: their cues, the text that is their
// labels, and what gives no span.
#include <gtest/gtest.h>

#include "reader_cases.h"

TEST(ReadSrtRecords, ReadsCuesAndNotesWhatGivesNoSpan) {
  ExpectCases({
      {"srt",
       "ffmpeg's layout",
       "1\n00:00:00,500 --> 00:00:01,250\nHello\nworld\n\n"
       "2\n00:00:02,000 --> 00:00:03,500\nSecond\n",
       {"2 0.5 1.25 [Hello world]", "7 2 3.5 [Second]"}},
      {"srt",
       "CRLF, a '.' for the comma, positions after the end",
       "1\r\n00:00:01.000 --> 00:00:02.000 X1:10 X2:20 Y1:5 Y2:9\r\nA\r\n\r\n",
       {"2 1 2 [A]"}},
      {"srt",
       "no number, several blank lines, no text",
       "\n\n00:00:01,000 --> 00:00:02,000\n\n\n00:00:03,000-->00:00:04,000\nB\n",
       {"3 1 2", "6 3 4 [B]"}},
      {"srt",
       "hours of more digits, parts of 60 or more",
       "1\n100:00:00,000 --> 100:00:01,000\nx\n\n2\n99:99:99,999 --> 99:99:99,999\ny\n",
       {"2 360000 360001 [x]", "6 362439.999 362439.999 [y] !startPart !endPart"}},
      {"srt",
       "an end before its start, a time that is none, a block without a time line",
       "1\n00:00:05,000 --> 00:00:04,000\nbad\n\n2\nabc --> 00:00:01,000\nx\n\n"
       "3\n00:00:01,000 --> soon\n\nJunk\nmore\n\n4\n\n",
       {"2 skip !endBeforeStart", "6 skip !startUnreadable", "10 skip !endUnreadable",
        "12 skip !noTimeLine", "15 skip !noTimeLine"}},
      {"srt",
       "a missing blank line: the number line before the next time line is its number",
       "1\n00:00:01,000 --> 00:00:02,000\nfirst\n2\n00:00:03,000 --> 00:00:04,000\nsecond\n",
       {"2 1 2 [first]", "5 3 4 [second]"}},
      {"srt", "a number as text", "1\n00:00:01,000 --> 00:00:02,000\n42\n\n", {"2 1 2 [42]"}},
      {"srt",
       "a number at the end without its time line",
       "1\n00:00:01,000 --> 00:00:02,000\nA\n\n7",
       {"2 1 2 [A]", "5 skip !noTimeLine"}},
      {"srt",
       "tags and entities stay as written",
       "1\n00:00:01,000 --> 00:00:02,000\n<i>a &amp; b</i>\n",
       {"2 1 2 [<i>a &amp; b</i>]"}},
      {"srt", "empty", "", {}},
  });
}

TEST(ReadWebVttRecords, ReadsCuesWithoutTheirTagsAndPassesOverOtherBlocks) {
  ExpectCases({
      {"vtt",
       "ffmpeg's layout",
       "WEBVTT\n\n00:00.500 --> 00:01.250\nHello\nworld\n\n00:02.000 --> 00:03.500\nSecond\n",
       {"3 0.5 1.25 [Hello world]", "7 2 3.5 [Second]"}},
      {"vtt",
       "header text, identifiers, settings, hours",
       "WEBVTT - a title\nKind: captions\n\nintro\n01:00:00.000 --> 01:00:01.000 align:start "
       "position:10%\nA\n\n2\n00:00:02.000 --> 00:00:03.000\nB\n",
       {"5 3600 3601 [A]", "9 2 3 [B]"}},
      {"vtt",
       "NOTE, STYLE and REGION blocks",
       "WEBVTT\n\nNOTE a --> inside\nstill note\n\nSTYLE\n::cue { color: red }\n\nREGION\n"
       "id:r1\n\n00:00:01.000 --> 00:00:02.000\nA\n",
       {"12 1 2 [A]"}},
      {"vtt",
       "tags out, references decoded",
       "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Bob>Fish &amp; chips</v>&nbsp;<b>now</b> "
       "<00:01.500>&lt;3&gt; &#x263A;&#33; &unknown; a<b\n",
       {"3 1 2 [Fish & chips now <3> \xE2\x98\xBA! &unknown; a]"}},
      {"vtt",
       "no WEBVTT line: noted, read all the same",
       "00:00:01.000 --> 00:00:02.000\nA\n",
       {"1 skip !notWebVtt", "1 1 2 [A]"}},
      {"vtt",
       "an identifier without a timing line",
       "WEBVTT\n\nid\ntext\n\nid2\n\n",
       {"3 skip !noTimeLine", "6 skip !noTimeLine"}},
      {"vtt",
       "a byte order mark",
       "\xEF\xBB\xBFWEBVTT\n\n00:01.000 --> 00:02.000\nA\n",
       {"3 1 2 [A]"}},
  });
}

// UTF-16 text (Notepad's "Unicode") gives the same labels as UTF-8: pairs as their character, a
// lone surrogate as U+FFFD.
TEST(ListLabels, ComeFromUtf16AsUtf8) {
  const std::u16string text = u"1\n00:00:01,000 --> 00:00:02,000\n\u65e5\u672c \U0001F3B5 ";
  for (bool bigEndian : {false, true}) {
    Bytes bytes = Utf16WithMark(text, bigEndian);
    // A lone high surrogate, then the end.
    bytes += bigEndian ? Bytes("\xD8\x3D", 2) : Bytes("\x3D\xD8", 2);
    EXPECT_EQ(ReadAll("srt", bytes),
              (std::vector<std::string>{
                  "2 1 2 [\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBD]"}));
  }
}
