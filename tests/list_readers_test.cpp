// The readers of the cut-list forms other than .ktl, each over a table of texts: the records
// they give (span, line, label, notes, an end at the end of the audio) and the entries they
// pass over with a note.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "splice/form_notes.h"
#include "splice/list_forms.h"
#include "splice/list_label.h"
#include "splice/wave_markers.h"
#include "test_support.h"

namespace {

// The note bits by short names, in bit order.
const char* const kNoteNames[] = {"startUnreadable", "startPart", "endUnreadable", "endPart",
                                  "cueTimeOver", "endBeforeStart", "missingField", "extraFields",
                                  "noTimeLine", "noIndex", "openQuote", "notWebVtt",
                                  "noFileForInput", "noRecordingForInput", "pointPastAudio",
                                  "pointsCut"};

std::string Seconds(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", seconds);
  return text;
}

// A record as one line: "LINE FROM TO [LABEL] !note...", "LINE skip !note..." for an entry
// that gives no span, and "end" for an end at the end of the audio.
std::string Shown(const sCutListRecord& record) {
  std::string shown = std::to_string(record.line);
  if (record.skipped) {
    shown += " skip";
  } else {
    shown += " " + Seconds(record.span.cFrom) + " " +
             (record.toAudioEnd ? std::string("end") : Seconds(record.span.cTo));
  }
  if (record.hasLabel) shown += " [" + record.label + "]";
  for (unsigned bit = 0; bit < std::size(kNoteNames); ++bit) {
    if ((record.notes & (1u << bit)) != 0) shown += std::string(" !") + kNoteNames[bit];
  }
  return shown;
}

std::vector<std::string> ReadAll(const char* form, const Bytes& text,
                                 const std::string& inputName = "dir/song.wav",
                                 bool* readFailed = nullptr) {
  MemoryBytes bytes(text);
  sListContext context;
  context.inputName = inputName;
  context.sampleRate = 100;
  context.audioSamples = 600;
  const std::unique_ptr<CutListRecords> records = FindListForm(form)->read(bytes, context);
  std::vector<std::string> shown;
  const sCutListEnd ending =
      ReadEveryRecord(*records, [&](const sCutListRecord& record) { shown.push_back(Shown(record)); });
  if (readFailed != nullptr) *readFailed = ending.readFailed;
  return shown;
}

struct sReaderCase {
  const char* form;
  const char* what;
  Bytes text;
  std::vector<std::string> records;
};

void ExpectCases(const std::vector<sReaderCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(c.form, c.text), c.records) << c.form << ": " << c.what;
  }
}

}  // namespace

TEST(ReadSrtRecords, ReadsCuesAndNotesWhatGivesNoSpan) {
  ExpectCases({
      {"srt", "ffmpeg's layout", "1\n00:00:00,500 --> 00:00:01,250\nHello\nworld\n\n"
                                 "2\n00:00:02,000 --> 00:00:03,500\nSecond\n",
       {"2 0.5 1.25 [Hello world]", "7 2 3.5 [Second]"}},
      {"srt", "CRLF, a '.' for the comma, positions after the end",
       "1\r\n00:00:01.000 --> 00:00:02.000 X1:10 X2:20 Y1:5 Y2:9\r\nA\r\n\r\n",
       {"2 1 2 [A]"}},
      {"srt", "no number, several blank lines, no text",
       "\n\n00:00:01,000 --> 00:00:02,000\n\n\n00:00:03,000-->00:00:04,000\nB\n",
       {"3 1 2", "6 3 4 [B]"}},
      {"srt", "hours of more digits, parts of 60 or more",
       "1\n100:00:00,000 --> 100:00:01,000\nx\n\n2\n99:99:99,999 --> 99:99:99,999\ny\n",
       {"2 360000 360001 [x]", "6 362439.999 362439.999 [y] !startPart !endPart"}},
      {"srt", "an end before its start, a time that is none, a block without a time line",
       "1\n00:00:05,000 --> 00:00:04,000\nbad\n\n2\nabc --> 00:00:01,000\nx\n\n"
       "3\n00:00:01,000 --> soon\n\nJunk\nmore\n\n4\n\n",
       {"2 skip !endBeforeStart", "6 skip !startUnreadable", "10 skip !endUnreadable",
        "12 skip !noTimeLine", "15 skip !noTimeLine"}},
      {"srt", "a missing blank line: the number line before the next time line is its number",
       "1\n00:00:01,000 --> 00:00:02,000\nfirst\n2\n00:00:03,000 --> 00:00:04,000\nsecond\n",
       {"2 1 2 [first]", "5 3 4 [second]"}},
      {"srt", "a number as text", "1\n00:00:01,000 --> 00:00:02,000\n42\n\n",
       {"2 1 2 [42]"}},
      {"srt", "a number at the end without its time line", "1\n00:00:01,000 --> 00:00:02,000\nA\n\n7",
       {"2 1 2 [A]", "5 skip !noTimeLine"}},
      {"srt", "tags and entities stay as written", "1\n00:00:01,000 --> 00:00:02,000\n<i>a &amp; b</i>\n",
       {"2 1 2 [<i>a &amp; b</i>]"}},
      {"srt", "empty", "", {}},
  });
}

TEST(ReadWebVttRecords, ReadsCuesWithoutTheirTagsAndPassesOverOtherBlocks) {
  ExpectCases({
      {"vtt", "ffmpeg's layout",
       "WEBVTT\n\n00:00.500 --> 00:01.250\nHello\nworld\n\n00:02.000 --> 00:03.500\nSecond\n",
       {"3 0.5 1.25 [Hello world]", "7 2 3.5 [Second]"}},
      {"vtt", "header text, identifiers, settings, hours",
       "WEBVTT - a title\nKind: captions\n\nintro\n01:00:00.000 --> 01:00:01.000 align:start "
       "position:10%\nA\n\n2\n00:00:02.000 --> 00:00:03.000\nB\n",
       {"5 3600 3601 [A]", "9 2 3 [B]"}},
      {"vtt", "NOTE, STYLE and REGION blocks",
       "WEBVTT\n\nNOTE a --> inside\nstill note\n\nSTYLE\n::cue { color: red }\n\nREGION\n"
       "id:r1\n\n00:00:01.000 --> 00:00:02.000\nA\n",
       {"12 1 2 [A]"}},
      {"vtt", "tags out, references decoded",
       "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Bob>Fish &amp; chips</v>&nbsp;<b>now</b> "
       "<00:01.500>&lt;3&gt; &#x263A;&#33; &unknown; a<b\n",
       {"3 1 2 [Fish & chips now <3> \xE2\x98\xBA! &unknown; a]"}},
      {"vtt", "no WEBVTT line: noted, read all the same",
       "00:00:01.000 --> 00:00:02.000\nA\n",
       {"1 skip !notWebVtt", "1 1 2 [A]"}},
      {"vtt", "an identifier without a timing line", "WEBVTT\n\nid\ntext\n\nid2\n\n",
       {"3 skip !noTimeLine", "6 skip !noTimeLine"}},
      {"vtt", "a byte order mark", "\xEF\xBB\xBFWEBVTT\n\n00:01.000 --> 00:02.000\nA\n",
       {"3 1 2 [A]"}},
  });
}

TEST(ReadCueSheetRecords, ReadsTheInputsTracksEachToTheNext) {
  const Bytes rip =
      "REM GENRE Rock\nREM DATE 1999\nPERFORMER \"Band\"\nTITLE \"Album\"\n"
      "FILE \"Band - Album.wav\" WAVE\n"
      "  TRACK 01 AUDIO\n    TITLE \"One\"\n    PERFORMER \"Band\"\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    TITLE \"Two \"live\"\"\n    INDEX 00 00:01:00\n"
      "    INDEX 01 00:02:37\n"
      "  TRACK 03 AUDIO\n    FLAGS DCP\n    TITLE \"Three\"\n    INDEX 01 00:04:00\n";
  ExpectCases({
      {"cue", "a CD rip: one FILE, its name whatever it is", rip,
       {"9 0 2.49333333 [One]", "13 2.49333333 4 [Two \"live\"]", "17 4 end [Three]"}},
      {"cue", "no TITLE, CRLF, INDEX 00 then 01, lower case",
       "FILE x.wav WAVE\r\ntrack 01 audio\r\nindex 00 00:00:00\r\nindex 01 00:01:00\r\n",
       {"4 1 end"}},
      {"cue", "frames of 75, a track without INDEX 01, a data track",
       "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 01 00:01:75\nTRACK 03 AUDIO\nINDEX 00 00:03:00\nTRACK 04 AUDIO\n"
       "INDEX 01 00:04:00\n",
       // The track above a note waits for its end, so the note comes first.
       {"6 skip !noIndex", "5 2 4 !cueTimeOver", "9 4 end"}},
      {"cue", "a start that cannot be read: the track before runs on",
       "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 0:0\n"
       "TRACK 03 AUDIO\nINDEX 01 00:03:00\n",
       {"5 skip !startUnreadable", "3 0 3", "7 3 end"}},
      {"cue", "tracks that run backwards",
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

TEST(ReadLosslessCutRecords, ReadsItsDocumentedRows) {
  ExpectCases({
      {"csv", "LosslessCut's own example",
       ",56.9568,First segment starting at 0\n70,842.33,\"Another quoted label\"\n1234,,Last segment\n",
       {"1 0 56.9568 [First segment starting at 0]", "2 70 842.33 [Another quoted label]",
        "3 1234 end [Last segment]"}},
      {"csv", "quotes, commas and line ends in a name; CRLF; no name; extra columns",
       "1,2,\"a, \"\"b\"\"\r\nc\"\r\n3,4\r\n5,6,,x,\"y\nz\"\n7,8,name\n",
       {"1 1 2 [a, \"b\"\nc]", "3 3 4", "4 5 6", "6 7 8 [name]"}},
      {"csv", "human-readable times, blanks around numbers",
       "00:00:01.500, 00:00:02.250 ,x\n", {"1 1.5 2.25 [x]"}},
      {"csv", "a header row, a row without a comma, one that runs backwards",
       "start,end,name\n12\n5,4,b\n", {"1 skip [name] !startUnreadable !endUnreadable",
                                       "2 skip !missingField", "3 skip [b] !endBeforeStart"}},
      {"csv", "a quote the text never closes", "1,2,\"open\nrest",
       {"1 1 2 [open\nrest] !openQuote"}},
  });
}

TEST(ReadKaldiRecords, ReadsTheInputsRecordingOrTheOnlyOne) {
  const Bytes two =
      "song-0001 song 0.50 1.25\nother-0001 other 0 1\nsong-0002\tsong\t2.0\t-1\n";
  ExpectCases({
      {"kaldi", "the input's recording among others", two,
       {"1 0.5 1.25 [song-0001]", "3 2 end [song-0002]"}},
      {"kaldi", "one recording of another name: every line",
       "utt1 rec 1 2\nutt2 rec 3 4 0\n", {"1 1 2 [utt1]", "2 3 4 [utt2]"}},
      {"kaldi", "several, none the input's",
       "a r1 1 2\nb r2 3 4\n", {"1 skip !noRecordingForInput"}},
      {"kaldi", "slips", "x\ny song 1\nz song 1 2 0 extra\nw song a 2\nv song 3 2\n\n",
       {"1 skip !missingField", "2 skip [y] !missingField", "3 skip [z] !extraFields",
        "4 skip [w] !startUnreadable", "5 skip [v] !endBeforeStart"}},
  });
}

// Where a label's text is longer than a label keeps, or is no UTF-8, it is cut at a character
// and its stray bytes become U+FFFD.
TEST(ListLabels, AreUtf8TextOfAtMostTheirBound) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct {
    Bytes text;
    std::string label;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"},
      {"a\x80z", "a" + replacement + "z"},
      {"\xC0\xAF", replacement + replacement},              // overlong
      {"\xED\xA0\x80", replacement + replacement + replacement},  // a surrogate in UTF-8
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // past U+10FFFF
      {"cut \xE6\x97", "cut " + replacement + replacement},
      {Bytes("nul\0in", 6), Bytes("nul\0in", 6)},
  };
  for (const auto& c : cases) {
    std::string label;
    EXPECT_TRUE(AppendLabelText(label, c.text.data(), c.text.size()));
    EXPECT_EQ(label, c.label);
  }
  std::string label(kMaxLabelBytes - 2, 'x');
  EXPECT_FALSE(AppendLabelText(label, "\xE6\x97\xA5", 3)) << "a character that would pass it";
  EXPECT_EQ(label.size(), kMaxLabelBytes - 2);
}

// UTF-16 text (Notepad's "Unicode") gives the same labels as UTF-8: pairs as their character, a
// lone surrogate as U+FFFD.
TEST(ListLabels, ComeFromUtf16AsUtf8) {
  const std::u16string text = u"1\n00:00:01,000 --> 00:00:02,000\n\u65e5\u672c \U0001F3B5 ";
  for (bool bigEndian : {false, true}) {
    Bytes bytes = Utf16WithMark(text, bigEndian);
    // A lone high surrogate, then the end.
    bytes += bigEndian ? Bytes("\xD8\x3D", 2) : Bytes("\x3D\xD8", 2);
    EXPECT_EQ(ReadAll("srt", bytes), (std::vector<std::string>{
                                         "2 1 2 [\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBD]"}));
  }
}

namespace {

Bytes Chunk(const char* id, const Bytes& body) {
  return Bytes(id, 4) + Le32(static_cast<std::uint32_t>(body.size())) + body +
         (body.size() % 2 != 0 ? Bytes(1, '\0') : Bytes());
}

// A cue chunk of points (name, sample offset), as editors write it.
Bytes CueChunk(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
  Bytes body = Le32(static_cast<std::uint32_t>(points.size()));
  for (const auto& point : points) {
    body += Le32(point.first) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(point.second);
  }
  return Chunk("cue ", body);
}

Bytes Labl(std::uint32_t name, const Bytes& text, const char* id = "labl") {
  return Chunk(id, Le32(name) + text + Bytes(1, '\0'));
}

Bytes Ltxt(std::uint32_t name, std::uint32_t length) {
  return Chunk("ltxt", Le32(name) + Le32(length) + "rgn " + Le16(0) + Le16(0) + Le16(0) + Le16(0));
}

// The 6-second song with chunks after its audio (or, for -s, between fmt and data).
Bytes MarkedSong(const Bytes& chunks, bool beforeData = false) {
  const sSong song;
  const Bytes plain = song.Wave();
  const Bytes fmt = plain.substr(12, 24);
  const Bytes data = plain.substr(36);
  const Bytes list = beforeData ? fmt + chunks + data : fmt + data + chunks;
  return "RIFF" + Le32(static_cast<std::uint32_t>(list.size() + 4)) + "WAVE" + list;
}

std::vector<std::string> ReadMarkers(const Bytes& wave, bool* refused = nullptr) {
  MemoryBytes bytes(wave);
  sListContext context;
  context.sampleRate = 100;
  context.audioSamples = 600;
  const std::unique_ptr<CutListRecords> records = ReadWaveMarkerRecords(bytes, context);
  std::vector<std::string> shown;
  const sCutListEnd ending =
      ReadEveryRecord(*records, [&](const sCutListRecord& record) { shown.push_back(Shown(record)); });
  if (refused != nullptr) *refused = ending.refusal.has_value();
  return shown;
}

}  // namespace

TEST(ReadWaveMarkerRecords, GivesRegionsOrMarkerToMarkerInPositionOrder) {
  struct {
    const char* what;
    Bytes chunks;
    std::vector<std::string> records;
  } cases[] = {
      {"markers out of order, labels by name, the last to the end of the audio",
       CueChunk({{1, 300}, {2, 100}, {3, 450}}) +
           Chunk("LIST", "adtl" + Labl(2, "intro") + Labl(1, "verse") + Labl(3, "odd")),
       {"1 1 3 [intro]", "2 3 4.5 [verse]", "3 4.5 end [odd]"}},
      {"regions from ltxt lengths; a marker without one gives no span; a note where no labl",
       CueChunk({{7, 50}, {8, 200}, {9, 400}}) +
           Chunk("LIST", "adtl" + Ltxt(7, 100) + Ltxt(9, 150) + Labl(7, "a note", "note") +
                             Labl(9, "labl wins") + Labl(9, "a note", "note")),
       {"1 0.5 1.5 [a note]", "2 4 5.5 [labl wins]"}},
      {"a point past the audio, a label cut at its NUL, an adtl entry for no point",
       CueChunk({{1, 0}, {2, 600}, {3, 250}}) +
           Chunk("LIST", "adtl" + Labl(1, Bytes("first\0hidden", 12)) + Labl(99, "nobody")),
       {"1 0 2.5 [first]", "2 2.5 end", "3 skip !pointPastAudio"}},
      {"an INFO list and other chunks around", Chunk("LIST", "INFOIART" + Le32(2) + "me") +
                                                   Chunk("JUNK", "abc") + CueChunk({{1, 10}}),
       {"1 0.1 end"}},
      {"no points", CueChunk({}), {}},
      {"a count the chunk cannot hold", Chunk("cue ", Le32(1000000) + Le32(1) + Le32(0) + "data" +
                                                          Le32(0) + Le32(0) + Le32(20)),
       {"0 skip !pointsCut", "1 0.2 end"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadMarkers(MarkedSong(c.chunks)), c.records) << c.what;
    EXPECT_EQ(ReadMarkers(MarkedSong(c.chunks, true)), c.records) << c.what << " (before data)";
  }
  bool refused = false;
  EXPECT_EQ(ReadMarkers(MarkedSong(Chunk("LIST", "adtl" + Labl(1, "x"))), &refused),
            std::vector<std::string>());
  EXPECT_TRUE(refused) << "no cue chunk";
}
