// -k end to end, on files made by other writers and by hand: the output's chunks read back by
// independent readers (ffprobe's tags and time_reference, sndfile-metadata-get, sndfile-info's
// cue points, and the fixtures' own walk), TimeReference, fact counts and marker places against
// values worked out by hand, the audio against the output without -k, and every output decoded
// by ffmpeg, sox and libsndfile as that output is.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "metadata_fixtures.h"

namespace {

int RunIn(const TempDir& dir, const std::string& command, int seconds = 60) {
  sChildLimits limits;
  limits.seconds = seconds;
  return RunShell("cd '" + dir.path() + "' && " + command, limits);
}

// What a command prints on its standard output, run in dir.
Bytes OutputOf(const TempDir& dir, const std::string& command) {
  RunShell("rm -f '" + (dir / "command.out") + "'");
  EXPECT_EQ(RunIn(dir, command + " > command.out 2>&1"), 0) << command;
  return ReadFileBytes(dir / "command.out");
}

// The audio of a plain-form output (-s without -k): after its format chunk and data header.
Bytes PlainAudio(const Bytes& file) {
  return file.size() < 20 ? "" : file.substr(28 + Le32At(file, 16));
}

// The cue points libsndfile reads from the file, as sndfile-info shows them.
std::vector<sCueSeen> CuePointsBySndfile(const TempDir& dir, const std::string& name) {
  std::vector<sCueSeen> points;
  std::istringstream lines(OutputOf(dir, "sndfile-info " + name));
  std::string line;
  while (std::getline(lines, line)) {
    unsigned id = 0, position = 0, offset = 0;
    char chunk[8] = {};
    if (std::sscanf(line.c_str(), " Cue ID : %u Pos : %u Chunk : %4s Chk Start : %*u Blk Start : "
                                  "%*u Offset : %u",
                    &id, &position, chunk, &offset) == 4) {
      points.push_back({id, position, offset});
    }
  }
  return points;
}

// The output and the plain one decode to the same samples in each tool that is installed.
void ExpectDecodedAlike(const TempDir& dir, const std::string& kept, const std::string& plain) {
  struct {
    const char* tool;
    const char* command;  // %s: the input, then the raw output
  } decoders[] = {
      {"ffmpeg", "ffmpeg -v error -y -i %s -f f32le -c:a pcm_f32le %s"},
      {"sox", "sox -V1 %s -t raw -e floating-point -b 32 %s"},
      {"sndfile-convert", "sndfile-convert -float32 %s %s"},
  };
  for (const auto& d : decoders) {
    if (!HaveCommand(d.tool)) continue;
    Bytes decoded[2];
    const std::string names[2] = {kept, plain};
    for (int i = 0; i < 2; ++i) {
      char command[256];
      std::snprintf(command, sizeof command, d.command, names[i].c_str(), "decoded.raw");
      RunShell("rm -f '" + (dir / "decoded.raw") + "'");
      EXPECT_EQ(RunIn(dir, command), 0) << command;
      decoded[i] = ReadFileBytes(dir / "decoded.raw");
    }
    EXPECT_FALSE(decoded[0].empty()) << d.tool;
    EXPECT_TRUE(decoded[0] == decoded[1]) << d.tool << " decodes " << kept << " otherwise";
  }
}

// The LIST chunk of labels among the chunks.
sWalked LabelsIn(const std::vector<sWalked>& chunks) {
  for (const sWalked& chunk : chunks) {
    if (chunk.id == "LIST" && chunk.body.compare(0, 4, "adtl") == 0) return chunk;
  }
  return {};
}

const std::string kVersionLine = std::string("T=kutsel ") + KUTSEL_VERSION + "\r\n";

// A take of 4 s at 1000 Hz, mono 16-bit, with hand-made chunks.
Bytes HandMade(const Bytes& before, const Bytes& after) {
  return RiffOf(FmtChunk(1, 1, 1000, 2, 16) + before + ChunkOf("data", CountingBytes(8000)) + after);
}

// Markers at 100 ("one") and 1500 (a note), and a region of 1000 samples from 2500 ("seven").
const Bytes kMarkers =
    CueChunk({{1, 100}, {2, 1500}, {7, 2500}}) +
    AdtlList(Labl(1, "one") + Labl(7, "seven") + Ltxt(7, 1000, "chorus") + Labl(2, "a note", "note"));

struct sCase {
  const char* shows;
  const char* tool;     // what makes the input; "" for the hand-made ones
  std::string make;     // the command that writes in.wav, or
  Bytes handMade;       // the input's bytes
  std::string cutList;
  std::vector<Bytes> ids;            // the output's chunks
  long long timeReference;           // its bext's, -1 without one
  long long fact;                    // its fact count, -1 without one
  std::vector<sCueSeen> cue;         // its cue points
  std::vector<std::string> labels;   // its adtl entries
  std::vector<std::string> ffprobe;  // lines ffprobe must show among the tags
  std::vector<std::string> sndfile;  // lines sndfile-metadata-get must show
};

const char kBextTags[] =
    "ffmpeg -v error -f lavfi -i sine=d=2:r=48000 -ac 2 -c:a pcm_s24le -write_bext 1 "
    "-metadata time_reference=172800000 -metadata description='Scene 12 take 3' "
    "-metadata originator=FieldRec -metadata coding_history=A=PCM,F=48000,W=24,M=stereo,T=Rec "
    "-metadata title='A title' -metadata comment=hello";

const std::vector<sCase> kCases = {
    {"ffmpeg: bext version 1 and INFO tags", "ffmpeg", std::string(kBextTags) + " in.wav", "",
     "0.5,1\n1.5,2\n", {"fmt ", "bext", "LIST", "data"}, 172824000, -1, {}, {},
     {"TAG:time_reference=172824000", "TAG:title=A title", "TAG:comment=hello",
      "TAG:encoded_by=FieldRec"},
     {"Description            : Scene 12 take 3", "Originator             : FieldRec"}},
    {"ffmpeg -rf64 always: its ds64 read, a plain output", "ffmpeg",
     std::string(kBextTags) + " -rf64 always in.wav", "", "1,1.25\n", {"fmt ", "bext", "LIST", "data"},
     172848000, -1, {}, {}, {"TAG:time_reference=172848000"}, {}},
    {"libsndfile: bext version 2, INFO after the audio", "sndfile-metadata-set",
     "sox -V1 -n -b 16 -c 2 -r 48000 p.wav synth 2 sine 440 && sndfile-metadata-set "
     "--bext-description desc --bext-originator orig --bext-time-ref 480000 "
     "--bext-loudness-value -23 --str-title 'My title' --str-artist Me p.wav in.wav",
     "", "0.25,0.5\n", {"fmt ", "bext", "LIST", "data"}, 492000, -1, {}, {},
     {"TAG:time_reference=492000", "TAG:title=My title", "TAG:artist=Me"},
     {"Description            : desc", "Loudness value         : 327.67",
      "Max. true peak level   : 327.67", "Name                   : My title"}},
    {"ffmpeg float: fact rewritten", "ffmpeg",
     "ffmpeg -v error -f lavfi -i sine=d=2:r=48000 -c:a pcm_f32le in.wav", "", "0.5,1\n",
     {"fmt ", "fact", "LIST", "data"}, -1, 24000, {}, {}, {}, {}},
    {"ffmpeg IMA ADPCM: 21 blocks of 2041 samples", "ffmpeg",
     "ffmpeg -v error -f lavfi -i sine=d=2:r=44100 -c:a adpcm_ima_wav -b:a 177000 in.wav", "",
     "0,1\n", {"fmt ", "fact", "LIST", "data"}, -1, 21 * 2041, {}, {}, {}, {}},
    {"markers and a region through repeated, reordered and clipped spans", "", "",
     HandMade("", kMarkers), "1,2\n0,0.5\n1,2\n2.8,3.2\n", {"fmt ", "cue ", "LIST", "data"}, -1,
     -1, {{1, 500, 500}, {2, 1100, 1100}, {3, 2000, 2000}, {4, 2500, 2500}},
     {"note 1 a note", "labl 2 one", "note 3 a note", "labl 4 seven", "ltxt 4 400 chorus"}, {},
     {}},
    {"iXML copied; smpl, PEAK, MD5 and JUNK left out", "", "",
     HandMade(ChunkOf("JUNK", Bytes(20, '\0')) + ChunkOf("iXML", "<BWFXML><TAKE>3</TAKE></BWFXML>") +
                  ChunkOf("PEAK", Bytes(24, 'p')),
              ChunkOf("smpl", Bytes(60, 's')) + ChunkOf("MD5 ", Bytes(16, 'm'))),
     "0,1\n", {"fmt ", "iXML", "data"}, -1, -1, {}, {}, {}, {}},
    {"bext and markers, the first span before the audio", "", "",
     HandMade(ChunkOf("bext", BextBody(1, 3600000, Bytes("A=PCM,T=rec\0", 12))), kMarkers),
     "-1,0.5\n", {"fmt ", "bext", "cue ", "LIST", "data"}, 3600000, -1, {{1, 1100, 1100}},
     {"labl 1 one"}, {"TAG:time_reference=3600000"}, {}},
};

}  // namespace

TEST(KeepMetadataRun, CarriesEachWritersChunksTrueToTheOutput) {
  for (const sCase& c : kCases) {
    SCOPED_TRACE(c.shows);
    if (*c.tool != '\0' && !HaveCommand(c.tool)) {
      std::printf("skipped, %s is not installed: %s\n", c.tool, c.shows);
      continue;
    }
    TempDir dir;
    if (c.make.empty()) {
      WriteFileBytes(dir / "in.wav", c.handMade);
    } else {
      ASSERT_EQ(RunIn(dir, c.make), 0);
    }
    WriteFileBytes(dir / "in.ktl", c.cutList);
    const sRunResult kept = RunKutsel(dir, "-y -k in.wav");
    ASSERT_EQ(kept.exitCode, 0) << kept.out;
    const sRunResult plain = RunKutsel(dir, "-y -s -o plain.wav in.wav");
    ASSERT_EQ(plain.exitCode, 0);
    // A real run says nothing of the chunks: what it prints is what it prints without -k.
    EXPECT_EQ(kept.out, plain.out);
    EXPECT_EQ(kept.err, plain.err);

    const Bytes output = ReadFileBytes(dir / "in_kt.wav");
    const std::vector<sWalked> chunks = WalkOutput(output);
    EXPECT_EQ(IdsIn(chunks), c.ids);
    EXPECT_TRUE(ChunkNamed(chunks, "data").body == PlainAudio(ReadFileBytes(dir / "plain.wav")));
    const sWalked bext = ChunkNamed(chunks, "bext");
    if (c.timeReference >= 0) {
      ASSERT_GE(bext.body.size(), 602u);
      EXPECT_EQ(Le64At(bext.body, 338), static_cast<std::uint64_t>(c.timeReference));
      const Bytes history = bext.body.substr(602);
      EXPECT_EQ(history.find('\0'), Bytes::npos) << "no NUL before the new line";
      EXPECT_EQ(history.rfind(kVersionLine), history.size() - kVersionLine.size());
    }
    if (c.fact >= 0) {
      EXPECT_EQ(Le32At(ChunkNamed(chunks, "fact").body, 0), c.fact);
    }
    EXPECT_EQ(CuePointsIn(ChunkNamed(chunks, "cue ").body), c.cue);
    if (!c.labels.empty()) {
      EXPECT_EQ(AdtlEntriesIn(LabelsIn(chunks).body), c.labels);
    }

    if (HaveCommand("ffprobe")) {
      const Bytes tags =
          OutputOf(dir, "ffprobe -v error -show_entries format_tags -of default=nw=1 in_kt.wav");
      for (const std::string& line : c.ffprobe) {
        EXPECT_NE(tags.find(line + "\n"), Bytes::npos) << line << " in\n" << tags;
      }
      if (c.timeReference >= 0) {
        EXPECT_NE(tags.find(kVersionLine), Bytes::npos) << tags;
      }
    }
    if (HaveCommand("sndfile-metadata-get") && !c.sndfile.empty()) {
      const Bytes shown = OutputOf(
          dir, "sndfile-metadata-get --bext-description --bext-originator --bext-loudness-value "
               "--bext-max-truepeak --bext-coding-hist --str-title in_kt.wav");
      for (const std::string& line : c.sndfile) {
        EXPECT_NE(shown.find(line + "\n"), Bytes::npos) << line << " in\n" << shown;
      }
      EXPECT_NE(shown.find(kVersionLine.substr(0, kVersionLine.size() - 2)), Bytes::npos);
    }
    if (!c.cue.empty() && HaveCommand("sndfile-info")) {
      EXPECT_EQ(CuePointsBySndfile(dir, "in_kt.wav"), c.cue);
    }
    ExpectDecodedAlike(dir, "in_kt.wav", "plain.wav");
  }
}

TEST(KeepMetadataRun, TheDryRunListsEveryChunkAndTheNewTimeReference) {
  TempDir dir;
  WriteFileBytes(dir / "in.wav",
                 HandMade(ChunkOf("bext", BextBody(2, 86400000 + 3600000, "")) +
                              ChunkOf("MD5 ", Bytes(16, 'm')),
                          kMarkers));
  WriteFileBytes(dir / "in.ktl", "0.5,1\n");
  const sRunResult r = RunKutsel(dir, "-n -k in.wav");
  // The header: "RIFF" size "WAVE", the format chunk, the bext chunk with one line of history
  // ("A=PCM,F=1000,W=16,M=mono,T=kutsel " and the version, CR LF) and its pad byte, "data".
  const std::size_t history = 34 + std::string(KUTSEL_VERSION).size() + 2;
  const std::string fileBytes = std::to_string(12 + 24 + 8 + 602 + history + history % 2 + 8 + 1000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_CONSOLE_EQ(
      r.out,
      Lines({"cFrom = 0.5", "cTo = 1", "--frames=truncate"}) +
          Line("保持：「fmt 」チャンク、位置 12、16バイト（出力の形式です）") +
          Line("書き換え：「bext」チャンク、位置 36、602バイト（TimeReferenceを出力の最初のサンプル"
               "に合わせ、CodingHistoryに1行足します）") +
          Line("除外：「MD5 」チャンク、位置 646、16バイト（入力の音声のダイジェストです）") +
          Line("書き換え：「data」チャンク、位置 670、8000バイト（切り貼りした音声です）") +
          Line("除外：「cue 」チャンク、位置 8678、76バイト（出力の音声に入るマーカーがありません）") +
          Line("除外：「LIST/adtl」チャンク、位置 8762、94バイト（出力の音声に入るマーカーがありません）") +
          Line("TimeReference：90000500サンプル（25:00:00.500）") + Line("マーカー：0個") +
          Line("1行目：開始 500フレーム（0.5秒）、長さ 500フレーム（0.5秒）") +
          Line(("出力：0.5秒、" + fileBytes + "バイト").c_str()));
  EXPECT_FALSE(PathExists(dir / "in_kt.wav"));

  // The real run writes the length the dry run gave.
  const sRunResult written = RunKutsel(dir, "-y -k in.wav");
  ASSERT_EQ(written.exitCode, 0);
  EXPECT_EQ(std::to_string(ReadFileBytes(dir / "in_kt.wav").size()), fileBytes);
}

TEST(KeepMetadataRun, StandardOutputGetsTheSameBytesAsTheFile) {
  TempDir dir;
  // 24-bit mono: one frame is odd, so the audio is followed by its pad byte.
  WriteFileBytes(dir / "in.wav",
                 RiffOf(FmtChunk(1, 1, 1024, 3, 24) + ChunkOf("data", CountingBytes(3000)) +
                        ChunkOf("iXML", "<x/>")));
  WriteFileBytes(dir / "in.ktl", "0.25,0.2509765625\n");  // frame 256 alone
  ASSERT_EQ(RunKutsel(dir, "-y -k in.wav").exitCode, 0);
  ASSERT_EQ(RunIn(dir, "'" KUTSEL_PROGRAM "' -y -k -o - in.wav > piped.wav 2> piped.err < /dev/null"),
            0);
  const Bytes file = ReadFileBytes(dir / "in_kt.wav");
  EXPECT_TRUE(ReadFileBytes(dir / "piped.wav") == file);
  const std::vector<sWalked> chunks = WalkOutput(file);
  EXPECT_EQ(IdsIn(chunks), (std::vector<Bytes>{"fmt ", "iXML", "data"}));
  EXPECT_EQ(chunks.back().body, CountingBytes(3000).substr(768, 3));
}

TEST(KeepMetadataRun, AnOutputPastFourGigabytesIsRf64WithItsChunksAndItsPadByte) {
  // 24-bit mono at 1024 Hz, 1,024,001 frames: 3,072,003 bytes, repeated 1,399 times, is an odd
  // 4,297,732,197 bytes of audio, streamed through a pipe that keeps only the header.
  constexpr long long kFrames = 1024001;
  constexpr long long kRepeats = 1399;
  constexpr long long kAudio = kFrames * 3 * kRepeats;
  TempDir dir;
  WriteFileBytes(dir / "in.wav",
                 RiffOf(FmtChunk(1, 1, 1024, 3, 24) + ChunkOf("bext", BextBody(1, 1000, "")) +
                        CueChunk({{5, 1024}}) + ChunkOf("data", CountingBytes(kFrames * 3))));
  std::string cutList;
  for (long long i = 0; i < kRepeats; ++i) cutList += "0,1000.0009765625\n";
  WriteFileBytes(dir / "in.ktl", cutList);
  ASSERT_EQ(RunIn(dir,
                  "'" KUTSEL_PROGRAM "' -y -k -o - in.wav 2>run.err < /dev/null | "
                  "(head -c 65536 > head.bin; wc -c > rest.txt)",
                  300),
            0)
      << ReadFileBytes(dir / "run.err");
  const Bytes head = ReadFileBytes(dir / "head.bin");
  const long long total = 65536 + std::stoll(ReadFileBytes(dir / "rest.txt"));
  ASSERT_EQ(head.substr(0, 4), "RF64");
  ASSERT_EQ(head.substr(12, 8), "ds64" + Le32(28));
  EXPECT_EQ(Le64At(head, 20), static_cast<std::uint64_t>(total - 8)) << "counting the pad byte";
  EXPECT_EQ(Le64At(head, 28), static_cast<std::uint64_t>(kAudio));
  EXPECT_EQ(Le64At(head, 36), static_cast<std::uint64_t>(kFrames * kRepeats));
  std::size_t at = 48;
  std::vector<Bytes> ids;
  for (; at + 8 <= head.size() && head.compare(at, 4, "data") != 0;
       at += 8 + Le32At(head, at + 4) + (Le32At(head, at + 4) & 1)) {
    ids.push_back(head.substr(at, 4));
    if (ids.back() == "cue ") {
      const std::vector<sCueSeen> points = CuePointsIn(head.substr(at + 8, Le32At(head, at + 4)));
      ASSERT_EQ(points.size(), static_cast<std::size_t>(kRepeats));
      const auto last = static_cast<std::uint32_t>((kRepeats - 1) * kFrames + 1024);
      EXPECT_EQ(points.back(), (sCueSeen{static_cast<std::uint32_t>(kRepeats), last, last}));
    }
  }
  EXPECT_EQ(ids, (std::vector<Bytes>{"fmt ", "bext", "cue "}));
  EXPECT_EQ(Le32At(head, at + 4), 0xFFFFFFFFu);
  EXPECT_EQ(total, static_cast<long long>(at) + 8 + kAudio + 1);
}

// With --split, each file carries its own chunks: its TimeReference is its own first frame's;
// with -m, each entry gives its file's, and a splice's entries all give the one output's.
TEST(KeepMetadataRun, EachFileOfASplitCarriesItsOwnTimeReferenceAndTheManifestGivesIt) {
  TempDir dir;
  WriteFileBytes(dir / "in.wav", HandMade(ChunkOf("bext", BextBody(1, 3600000, "")), kMarkers));
  WriteFileBytes(dir / "in.ktl", "1,2\n3.5,4\n");
  const auto timeReferenceOf = [&](const std::string& name) {
    const sWalked bext = ChunkNamed(WalkOutput(ReadFileBytes(dir / name)), "bext");
    return bext.body.size() >= 346 ? Le64At(bext.body, 338) : 0;
  };
  struct {
    const char* shows;
    const char* arguments;
    std::vector<std::pair<const char*, std::uint64_t>> files;  // each file, its TimeReference
    std::vector<std::uint64_t> entries;  // each entry's time_reference
  } cases[] = {
      {"a split", "--split", {{"in_kt_001.wav", 3601000}, {"in_kt_002.wav", 3603500}},
       {3601000, 3603500}},
      // Four seconds of audio: what is kept is 0 to 1 s and 2 to 3.5 s.
      {"an inverted split", "--split --invert",
       {{"in_kt_001.wav", 3600000}, {"in_kt_002.wav", 3602000}}, {3600000, 3602000}},
      {"a splice", "", {{"in_kt.wav", 3601000}}, {3601000, 3601000}},
  };
  for (const auto& c : cases) {
    RunShell("cd '" + dir.path() + "' && rm -f in_kt*.wav list.jsonl");
    const sRunResult r = RunKutsel(dir, std::string("-y -k -m list.jsonl ") + c.arguments + " in.wav");
    ASSERT_EQ(r.exitCode, 0) << c.shows << "\n" << r.err;
    for (const auto& file : c.files) {
      EXPECT_EQ(timeReferenceOf(file.first), file.second) << c.shows << ": " << file.first;
    }
    const std::vector<std::string> lines = TextLines(ReadFileBytes(dir / "list.jsonl"));
    ASSERT_EQ(lines.size(), c.entries.size()) << c.shows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find("\",\"time_reference\":" + std::to_string(c.entries[i]) + "}"),
                std::string::npos)
          << c.shows << ": " << lines[i];
    }
  }
  // Without a bext chunk, no entry has the field.
  WriteFileBytes(dir / "plain.wav", HandMade("", ""));
  WriteFileBytes(dir / "plain.ktl", "1,2\n");
  ASSERT_EQ(RunKutsel(dir, "-y -k -m plain.jsonl --split plain.wav").exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir / "plain.jsonl").find("time_reference"), std::string::npos);
}
