// --split, --invert, --manifest and --no-clobber end to end: each file of a split against the
// splice of its span alone, pieces that tile the input's audio, what an inverted list keeps
// against the input's bytes, the files' names, the manifest read back by Python's own json and
// csv modules, and the run's refusals before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

const char kFinished[] = "wav切り貼りが終了しました。";
const char kOpenFailed[] = "出力ファイルが開けませんでした。";

// The audio of a WAVE file the tool wrote: what its data chunk holds.
Bytes AudioOf(const Bytes& wave) {
  for (std::size_t at = 12; at + 8 <= wave.size();) {
    const std::uint32_t size = Le32At(wave, at + 4);
    if (wave.compare(at, 4, "data") == 0) return wave.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return "<no data chunk>";
}

// The names of the folder's files, sorted, without the tests' own.
std::vector<std::string> Names(const TempDir& dir, const std::string& folder = "") {
  const std::string list = dir / ".names";
  RunShell("cd '" + (folder.empty() ? dir.path() : dir / folder) + "' && ls -A > '" + list + "'");
  std::vector<std::string> names;
  for (const std::string& name : TextLines(ReadFileBytes(list))) {
    if (name != ".names") names.push_back(name);
  }
  std::remove(list.c_str());
  return names;
}

// Formats a split meets: frames of every kind, each with its silence, and a block codec.
struct sFormatCase {
  const char* shows;
  sFixtureFormat format;
};

sFixtureFormat Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                      std::uint16_t blockAlign, std::uint16_t bits, const Bytes& extra = "") {
  sFixtureFormat format = extra.empty() ? sFixtureFormat() : WithExtra(tag, extra);
  format.formatTag = tag;
  format.channels = channels;
  format.sampleRate = rate;
  format.byteRate = rate * blockAlign;
  format.blockAlign = blockAlign;
  format.bitsPerSample = bits;
  return format;
}

std::vector<sFormatCase> FormatCases() {
  sFixtureFormat adpcm = Format(0x11, 1, 8000, 256, 4, Le16(2) + Le16(505));
  adpcm.byteRate = 512;  // two blocks a second
  return {
      {"16-bit stereo PCM", Format(1, 2, 100, 4, 16)},
      {"8-bit mono PCM, silent at 0x80", Format(1, 1, 100, 1, 8)},
      {"mu-law, silent at 0xFF", Format(7, 1, 100, 1, 8)},
      {"32-bit float", Format(3, 1, 100, 4, 32)},
      {"24-bit extensible", Format(0xFFFE, 2, 100, 6, 24, ExtensibleExtra(24, StandardSubFormat(1)))},
      {"IMA ADPCM, whole blocks", adpcm},
  };
}

}  // namespace

TEST(Split, EachFileIsTheSpliceOfItsSpanAloneUnderEitherRule) {
  // In the audio, across both of its ends, before and after it, empty and backwards, and spans
  // that meet on times a double holds a hair below the frame.
  const Bytes cutList = "0,1.1\n1.1,1.3\n-0.5,0.5\n5.5,7\n7,8\n3,2\n2.5,2.5\n0.29,3.01\n";
  const std::vector<std::string> records = TextLines(cutList);
  for (const sFormatCase& c : FormatCases()) {
    for (const char* rule : {"", "--frames=truncate "}) {
      TempDir dir;
      WriteFileBytes(dir / "song.wav", MakeWave(c.format, CountingBytes(6 * c.format.byteRate)));
      WriteFileBytes(dir / "song.ktl", cutList);
      const sRunResult split = RunKutsel(dir, std::string("-y --split ") + rule + "song.wav");
      ASSERT_EQ(split.exitCode, 0) << c.shows << rule << split.err;
      for (std::size_t i = 0; i < records.size(); ++i) {
        WriteFileBytes(dir / "one.ktl", records[i] + "\n");
        // The splice of the one span under the split's rule, nearest being the split's default.
        const std::string same = *rule ? rule : "--frames=nearest ";
        const sRunResult alone =
            RunKutsel(dir, "-y " + same + "-c one.ktl -o one.wav song.wav");
        ASSERT_EQ(alone.exitCode, 0) << c.shows;
        const std::string name = "song_kt_00" + std::to_string(i + 1) + ".wav";
        EXPECT_TRUE(ReadFileBytes(dir / name) == ReadFileBytes(dir / "one.wav"))
            << c.shows << " " << rule << name << " (" << records[i] << ")";
      }
    }
  }
}

TEST(Split, SpansThatMeetTileTheAudioWithNearestFrames) {
  // 48 kHz mono 16-bit: times on a 0.01 s grid that truncation would put a frame early, a colon
  // time, a long decimal read as its double, an Audacity label file's six decimals.
  sFixtureFormat format = Format(1, 1, 48000, 2, 16);
  const Bytes audio = CountingBytes(2 * 96000);
  struct {
    const char* name;
    Bytes cutList;
  } lists[] = {
      {"take.ktl", "0,0.29\n0.29,0.57\n0.57,1.1\n1.1,0:01.3\n1.3,1.33333333333333333333\n"
                   "1.33333333333333333333,2\n"},
      {"take.txt", "0.000000\t0.290000\tone\n0.290000\t1.100000\ttwo\n1.100000\t2.000000\t\n"},
  };
  for (const auto& list : lists) {
    TempDir dir;
    WriteFileBytes(dir / "take.wav", MakeWave(format, audio));
    WriteFileBytes(dir / list.name, list.cutList);
    const sRunResult r = RunKutsel(dir, std::string("-y --split -c ") + list.name + " take.wav");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bytes joined;
    for (const std::string& name : Names(dir)) {
      if (name.rfind("take_kt_", 0) == 0) joined += AudioOf(ReadFileBytes(dir / name));
    }
    EXPECT_TRUE(joined == audio) << list.name << ": " << joined.size() << " of " << audio.size()
                                 << " bytes";
  }
}

TEST(Split, FilesAreNumberedAndLabelledSafelyInTheInputsFolderOrInTheOneNamed) {
  const sSong song;
  TempDir dir;
  MakeDirectory(dir / "rec");
  MakeDirectory(dir / "out");
  WriteFileBytes(dir / "rec/take.wav", song.Wave());
  WriteFileBytes(dir / "rec/take.txt",
                 "0.000000\t1.000000\tintro: a/b\n1.000000\t2.000000\t...\n"
                 "2.000000\t3.000000\t verse \"1\" \n");
  const sRunResult here = RunKutsel(dir, "-y --split -c rec/take.txt rec/take.wav");
  EXPECT_EQ(here.exitCode, 0) << here.err;
  EXPECT_EQ(Names(dir, "rec"), (std::vector<std::string>{"take.txt", "take.wav",
                                                         "take_kt_001_intro_ a_b.wav",
                                                         "take_kt_002.wav",
                                                         "take_kt_003_verse _1_.wav"}));
  const sRunResult there = RunKutsel(dir, "-y --split -o out -c rec/take.txt rec/take.wav");
  EXPECT_EQ(there.exitCode, 0) << there.err;
  EXPECT_EQ(Names(dir, "out").size(), 3u);
  EXPECT_TRUE(ReadFileBytes(dir / "out/take_kt_002.wav") == song.Spliced(1, 2));

  // A thousand records: four digits.
  Bytes many;
  for (int i = 0; i < 1000; ++i) many += "0,0.01\n";
  WriteFileBytes(dir / "rec/many.wav", song.Wave());
  WriteFileBytes(dir / "rec/many.ktl", many);
  ASSERT_EQ(RunKutsel(dir, "-y --split -o out rec/many.wav").exitCode, 0);
  EXPECT_TRUE(PathExists(dir / "out/many_kt_0001.wav"));
  EXPECT_TRUE(PathExists(dir / "out/many_kt_1000.wav"));
}

TEST(Split, AnEarlierSplitsFilesThisOneDoesNotWriteAreLeftAndNamedInOneNote) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "song.ktl", "0,1\n1,2\n3,4\n4,5\n");
  ASSERT_EQ(RunKutsel(dir, "-y --split song.wav").exitCode, 0);
  WriteFileBytes(dir / "song_kt_002_old label.wav", "labelled before");
  WriteFileBytes(dir / "song.ktl", "0,1\n1,2\n");
  const sRunResult again = RunKutsel(dir, "-y --split song.wav");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_CONSOLE_EQ(again.out, Lines({"cFrom = 0", "cTo = 1", "cFrom = 1", "cTo = 2"}) +
                                   Line(kFinished));
  const std::vector<std::string> err = TextLines(Utf8FromSjis(again.err));
  ASSERT_EQ(err.size(), 1u) << again.err;
  EXPECT_EQ(err[0].rfind("※前回の分割のファイルで、今回は書かないため、そのままにしました：", 0), 0u);
  for (const char* left : {"song_kt_003.wav", "song_kt_004.wav", "song_kt_002_old label.wav"}) {
    EXPECT_NE(err[0].find(left), std::string::npos) << left;
    EXPECT_TRUE(PathExists(dir / left)) << left;
  }
  EXPECT_TRUE(ReadFileBytes(dir / "song_kt_002.wav") == song.Spliced(1, 2));
  // Run over *.wav, the split's own files are passed over as an earlier run's outputs.
  const sRunResult glob = RunKutsel(dir, "-y --split --no-clobber *.wav");
  EXPECT_EQ(glob.exitCode, 0) << glob.out;
  EXPECT_NE(Utf8FromSjis(glob.err).find("song_kt_003.wav: ※前回の出力とみて、飛ばしました。"),
            std::string::npos)
      << glob.err;
}

TEST(Split, RefusalsComeBeforeAnythingIsWritten) {
  const sSong song;
  struct {
    const char* shows;
    const char* arguments;
    Bytes out;  // standard output
    const char* err;  // standard error, as UTF-8: a slip, or the detail line
  } cases[] = {
      {"-o - with --split", "-y --split -o - a/song.wav", "",
       "kutsel: --split の出力は標準出力（-o -）にはできません（kutsel --help で使い方を表示します）"},
      {"-m - with -o -", "-y -m - -o - a/song.wav", "",
       "kutsel: -m - と -o - は同時には使えません（どちらも標準出力です）（kutsel --help で使い方を表示します）"},
      {"a folder that is not there", "-y --split -o missing a/song.wav",
       Line(kOpenFailed), "kutsel: missing: No such file or directory"},
      {"two inputs whose files would have one name", "-y --split -o out a/song.wav b/song.wav",
       Line(kOpenFailed),
       "kutsel: b/song.wav: ファイル名が「a/song.wav」の分割と重なります"},
      {"a stem that is another's and a number", "-y --split a/song.wav a/song_kt_1x.wav",
       Line(kOpenFailed),
       "kutsel: a/song_kt_1x.wav: ファイル名が「a/song.wav」の分割と重なります"},
      {"a manifest at an input's name", "-y -m a/song.wav a/song.wav",
       Line(kOpenFailed), "kutsel: a/song.wav: 入力のwavファイル「a/song.wav」と同じファイルです"},
      {"a manifest at another name of the input", "-y -m a/other.wav a/song.wav",
       Lines({"cFrom = 0", "cTo = 1"}) + Line(kOpenFailed),
       "kutsel: a/other.wav: 入力のwavファイル「a/song.wav」と同じファイルです"},
      {"a manifest at a file of the split", "-y --split -m a/song_kt_001.wav a/song.wav",
       Line(kOpenFailed), "kutsel: a/song_kt_001.wav: この実行の別の出力と同じ名前です"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const char* folder : {"a", "b", "out"}) MakeDirectory(dir / folder);
    for (const char* input : {"a/song", "b/song", "a/song_kt_1x"}) {
      WriteFileBytes(dir / (std::string(input) + ".wav"), song.Wave());
      WriteFileBytes(dir / (std::string(input) + ".ktl"), "0,1\n");
    }
    // A second name of the input, which only its identity tells from another file.
    ASSERT_EQ(RunShell("ln '" + (dir / "a/song.wav") + "' '" + (dir / "a/other.wav") + "'"), 0);
    const sRunResult r = RunKutsel(dir, c.arguments);
    EXPECT_EQ(r.exitCode, 1) << c.shows;
    EXPECT_CONSOLE_EQ(r.out, c.out) << c.shows;
    EXPECT_EQ(Utf8FromSjis(r.err), std::string(c.err) + "\n") << c.shows;
    EXPECT_EQ(Names(dir, "a").size(), 5u) << c.shows << ": nothing written";
    EXPECT_TRUE(Names(dir, "out").empty()) << c.shows;
    EXPECT_EQ(Names(dir, "b").size(), 2u) << c.shows;
  }
}

TEST(Invert, TheOutputIsTheAudioOutsideEverySpanInTimeOrder) {
  // 100 Hz, 4 bytes a frame, 6 s: a time t is byte 400 t.
  const sSong song;
  struct {
    const char* shows;
    const char* cutList;
    std::vector<std::pair<double, double>> kept;  // seconds of the input
  } cases[] = {
      {"overlapping, out of order", "3,4\n1,2\n1.5,3.5\n", {{0, 1}, {4, 6}}},
      {"touching", "1,2\n2,3\n", {{0, 1}, {3, 6}}},
      {"backwards and empty take out nothing", "2,1\n3,3\n", {{0, 6}}},
      {"before the start and past the end", "-1,0.5\n5.5,9\n", {{0.5, 5.5}}},
      {"wholly outside", "-3,-1\n7,9\n", {{0, 6}}},
      {"everything", "0,6\n", {}},
      {"no span at all", "", {{0, 6}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", c.cutList);
    const sRunResult r = RunKutsel(dir, "-y --invert song.wav");
    EXPECT_EQ(r.exitCode, 0) << c.shows << r.err;
    Bytes expected;
    for (const auto& piece : c.kept) {
      expected += song.audio.substr(static_cast<std::size_t>(piece.first * 400),
                                    static_cast<std::size_t>((piece.second - piece.first) * 400));
    }
    EXPECT_TRUE(ReadFileBytes(dir / "song_kt.wav") ==
                ExpectedHeader(song.format, static_cast<std::uint32_t>(expected.size())) + expected)
        << c.shows;
    // With --split, each kept piece is a file of its own, numbered in time order.
    const sRunResult split = RunKutsel(dir, "-y --invert --split song.wav");
    EXPECT_EQ(split.exitCode, 0) << c.shows;
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_TRUE(ReadFileBytes(dir / ("song_kt_00" + std::to_string(i + 1) + ".wav")) ==
                  song.Spliced(c.kept[i].first, c.kept[i].second))
          << c.shows << " piece " << i + 1;
    }
    EXPECT_FALSE(PathExists(dir / ("song_kt_00" + std::to_string(c.kept.size() + 1) + ".wav")))
        << c.shows;
  }
}

TEST(Invert, ABlockCodecKeepsWholeBlocksAndTheDryRunListsThePieces) {
  sFixtureFormat adpcm = Format(0x11, 1, 8000, 256, 4, Le16(2) + Le16(505));
  adpcm.byteRate = 512;  // two blocks a second
  const Bytes audio = CountingBytes(256 * 12);
  TempDir dir;
  WriteFileBytes(dir / "take.wav", MakeWave(adpcm, audio));
  WriteFileBytes(dir / "take.ktl", "1,2.2\n4,5\n");  // blocks 2 to 4 and 8 to 10
  const sRunResult r = RunKutsel(dir, "-y --invert take.wav");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes kept = audio.substr(0, 512) + audio.substr(1024, 1024) + audio.substr(2560, 512);
  EXPECT_TRUE(AudioOf(ReadFileBytes(dir / "take_kt.wav")) == kept);
  const sRunResult dry = RunKutsel(dir, "-n --invert -m list.csv take.wav");
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_CONSOLE_EQ(
      dry.out,
      Lines({"cFrom = 1", "cTo = 2.2", "cFrom = 4", "cTo = 5", "--frames=nearest"}) +
          Line("1行目：開始 2ブロック（1秒）、長さ 2ブロック（1秒）") +
          Line("2行目：開始 8ブロック（4秒）、長さ 2ブロック（1秒）") +
          Line("残す部分 1：開始 0ブロック（0秒）、長さ 2ブロック（1秒）、512バイト") +
          Line("残す部分 2：開始 4ブロック（2秒）、長さ 4ブロック（2秒）、1024バイト") +
          Line("残す部分 3：開始 10ブロック（5秒）、長さ 2ブロック（1秒）、512バイト") +
          Line("出力：4秒、2096バイト") + Line("一覧ファイル：list.csv"));
  EXPECT_FALSE(PathExists(dir / "list.csv"));
}

namespace {

// A Python script, run with the folder as its working folder: exit 0 when its checks hold, and
// what it printed.
sRunResult RunPython(const TempDir& dir, const std::string& script) {
  WriteFileBytes(dir / "check.py", script);
  sRunResult result;
  const std::string out = dir / ".python";
  result.exitCode = RunShell("cd '" + dir.path() + "' && python3 check.py > '" + out + "' 2>&1");
  result.out = ReadFileBytes(out);
  std::remove(out.c_str());
  std::remove((dir / "check.py").c_str());
  return result;
}

// Reads the manifest with Python's json or csv module and checks every entry against the file it
// names: its frames and bytes, read by Python's wave module, and seconds that are frames over the
// rate as Python divides them.
std::string ManifestCheck(const std::string& manifest, const std::string& folder, bool split) {
  return std::string(R"(
import csv, json, os, wave
manifest, folder, split = ')") + manifest + "', '" + folder + "', " + (split ? "True" : "False") +
         R"(
if manifest.endswith('.csv'):
    with open(manifest, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
    for row in rows:
        for key in ('index', 'source_start_frame', 'frames', 'output_start_frame', 'bytes'):
            row[key] = int(row[key])
        for key in ('source_start', 'source_end', 'output_start'):
            row[key] = float(row[key])
else:
    with open(manifest, encoding='utf-8') as f:
        rows = [json.loads(line) for line in f]
fields = ['file_name', 'index', 'label', 'source_start', 'source_end', 'source_start_frame',
          'frames', 'output_start', 'output_start_frame', 'bytes', 'source', 'frames_rule']
output_frame = 0
for i, row in enumerate(rows):
    assert list(row) == fields, list(row)
    with wave.open(os.path.join(folder, row['file_name'])) as w:
        rate, width = w.getframerate(), w.getsampwidth() * w.getnchannels()
        total = w.getnframes()
    assert row['frames_rule'] == 'nearest', row
    assert row['bytes'] == row['frames'] * width, row
    assert row['source_start'] == row['source_start_frame'] / rate, row
    assert row['source_end'] == (row['source_start_frame'] + row['frames']) / rate, row
    if split:
        assert row['index'] == i + 1 and row['output_start'] == 0, row
        assert total == row['frames'], (total, row)
    else:
        assert row['output_start_frame'] == output_frame, row
        assert row['output_start'] == output_frame / rate, row
        output_frame += row['frames']
if not split:
    assert output_frame == total, (output_frame, total)
print(len(rows), rows[0]['label'] if rows else '', rows[-1]['source'] if rows else '')
)";
}

}  // namespace

TEST(Manifest, ReadBackByPythonItMatchesTheFilesItNames) {
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
  sFixtureFormat format = Format(1, 2, 48000, 4, 16);
  TempDir dir;
  MakeDirectory(dir / "out");
  WriteFileBytes(dir / "talk.wav", MakeWave(format, CountingBytes(4 * 48000 * 3)));
  // Audacity's labels at six decimals, one of them partly before the audio.
  WriteFileBytes(dir / "talk.txt", "0.100000\t0.733333\tHello, \"world\"\n"
                                   "0.733333\t1.900001\t\n-0.250000\t0.250000\tearly\n");
  struct {
    const char* arguments;
    const char* manifest;
    const char* folder;
    bool split;
    const char* printed;
  } cases[] = {
      {"--split -o out -m out/metadata.jsonl", "out/metadata.jsonl", "out", true,
       "3 Hello, \"world\" talk.wav\n"},
      {"--split -o out -m metadata.csv", "metadata.csv", ".", true, "3 Hello, \"world\" talk.wav\n"},
      {"--frames=nearest -o out/talk.wav -m list.jsonl", "list.jsonl", ".", false,
       "3 Hello, \"world\" talk.wav\n"},
  };
  for (const auto& c : cases) {
    const sRunResult r = RunKutsel(dir, std::string("-y -c talk.txt ") + c.arguments + " talk.wav");
    ASSERT_EQ(r.exitCode, 0) << c.arguments << r.err;
    const sRunResult check = RunPython(dir, ManifestCheck(c.manifest, c.folder, c.split));
    EXPECT_EQ(check.exitCode, 0) << c.arguments << "\n" << check.out;
    EXPECT_EQ(check.out, c.printed) << c.arguments;
  }
  // A span before the audio: its frames count the silence, and its start is negative.
  const Bytes csv = ReadFileBytes(dir / "metadata.csv");
  EXPECT_NE(csv.find("out/talk_kt_003_early.wav,3,early,-0.25,0.25,-12000,24000,0,0,96000,talk.wav,"
                     "nearest\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(ReadFileBytes(dir / "list.jsonl").find("\"file_name\":\"out/talk.wav\""),
            std::string::npos);
}

TEST(Manifest, AnAudacityLabelFileOfTheOutputMarksItsSeams) {
  const sSong song;
  TempDir dir;
  WriteFileBytes(dir / "song.wav", song.Wave());
  WriteFileBytes(dir / "song.txt", "1.000000\t2.500000\tfirst\n4.000000\t4.250000\tsecond\n");
  const sRunResult r = RunKutsel(dir, "-y -c song.txt -m seams.txt song.wav");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir / "seams.txt"),
            "0.000000\t1.500000\tfirst\n1.500000\t1.750000\tsecond\n");
  // What Audacity's label reader takes: start, tab, end, tab, the label, each line.
  EXPECT_EQ(RunShell("grep -Evc '^[0-9]+\\.[0-9]{6}\t[0-9]+\\.[0-9]{6}\t[^\t]*$' '" +
                     (dir / "seams.txt") + "' | grep -qx 0"),
            0);
}

TEST(Manifest, AnOutputWithoutAudioReplacesTheEarlierManifestAndASplitOfNoFileKeepsIt) {
  // The earlier manifest describes song_kt.wav as it was: once a run replaces that file with
  // one without audio, a manifest naming its old pieces would be false.
  const sSong song;
  struct {
    const char* shows;
    const char* cutList;
    const char* arguments;
    Bytes manifest;  // afterwards; empty: the earlier one, as it was
  } cases[] = {
      {"an empty cut list", "", "", ""},
      {"an inverted list that takes everything", "-1,9\n", "--invert", ""},
      {"an inverted split that keeps no piece", "-1,9\n", "--invert --split", "earlier"},
  };
  const Bytes header =
      "file_name,index,label,source_start,source_end,source_start_frame,frames,output_start,"
      "output_start_frame,bytes,source,frames_rule\n";
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", "1,2\n");
    ASSERT_EQ(RunKutsel(dir, "-y -q -m m.csv song.wav").exitCode, 0) << c.shows;
    const Bytes earlier = ReadFileBytes(dir / "m.csv");
    ASSERT_NE(earlier, header) << c.shows;
    WriteFileBytes(dir / "song.ktl", c.cutList);
    const sRunResult r = RunKutsel(dir, std::string("-y -q -m m.csv ") + c.arguments + " song.wav");
    EXPECT_EQ(r.exitCode, 0) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "m.csv"), c.manifest == "earlier" ? earlier : header) << c.shows;
  }
}

TEST(Manifest, OnStandardOutputItIsAllThereIsAndTheEchoGoesToStandardError) {
  const sSong song;
  TempDir dir;
  for (const char* name : {"a", "b", "bad"}) {
    WriteFileBytes(dir / (std::string(name) + ".wav"), song.Wave());
    WriteFileBytes(dir / (std::string(name) + ".ktl"), "0,1\n2,3\n");
  }
  WriteFileBytes(dir / "bad.wav", "RIFX");  // an input that fails gives no entry
  const sRunResult r = RunKutsel(dir, "-y --split -m - a.wav bad.wav b.wav");
  EXPECT_EQ(r.exitCode, 2);
  const std::vector<std::string> lines = TextLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0].rfind("{\"file_name\":\"a_kt_001.wav\",\"index\":1,", 0), 0u) << lines[0];
  EXPECT_NE(lines[3].find("\"file_name\":\"b_kt_002.wav\""), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("\"source\":\"b.wav\""), std::string::npos) << lines[3];
  EXPECT_NE(r.err.find(Sjis(kFinished)), std::string::npos) << "the messages on standard error";
  EXPECT_NE(r.err.find("cFrom = 0"), std::string::npos);
}

TEST(NoClobber, AnInputWithAnOutputThereAlreadyIsPassedOverWithANote) {
  const sSong song;
  TempDir dir;
  for (const char* name : {"a", "b"}) {
    WriteFileBytes(dir / (std::string(name) + ".wav"), song.Wave());
    WriteFileBytes(dir / (std::string(name) + ".ktl"), "0,1\n1,2\n");
  }
  WriteFileBytes(dir / "a_kt.wav", "kept");
  const sRunResult splice = RunKutsel(dir, "-y --no-clobber a.wav b.wav");
  EXPECT_EQ(splice.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "a_kt.wav"), "kept");
  EXPECT_TRUE(PathExists(dir / "b_kt.wav"));
  EXPECT_EQ(Utf8FromSjis(splice.err),
            "a_kt.wav: ※すでにあるため、この入力には何も書きませんでした（--no-clobber）。\n");
  // A split whose second file is there (a crash after a, say): b is passed over, a written.
  WriteFileBytes(dir / "b_kt_002.wav", "kept");
  const sRunResult split = RunKutsel(dir, "-y --split --no-clobber -m list.jsonl a.wav b.wav");
  EXPECT_EQ(split.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "b_kt_002.wav"), "kept");
  EXPECT_FALSE(PathExists(dir / "b_kt_001.wav"));
  EXPECT_TRUE(ReadFileBytes(dir / "a_kt_002.wav") == song.Spliced(1, 2));
  EXPECT_EQ(TextLines(ReadFileBytes(dir / "list.jsonl")).size(), 2u)
      << "only what this run wrote";
  // With the manifest there, nothing at all is written.
  std::remove((dir / "a_kt_001.wav").c_str());
  const sRunResult again = RunKutsel(dir, "-y --split --no-clobber -m list.jsonl a.wav");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_FALSE(PathExists(dir / "a_kt_001.wav"));
  EXPECT_NE(Utf8FromSjis(again.err).find("list.jsonl: ※すでにある"), std::string::npos);
}
