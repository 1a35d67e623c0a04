// The tool's output against independent tools: sox cuts the same spans, soxi and Python's
// wave module read the result, ffmpeg provides streamed, LIST-tagged and ADPCM inputs, sox and
// ffmpeg decode what the tool cut; each writer's files that the plain header refuses are read
// with -s to the audio a plain rewrite by ffmpeg or sox holds (libsndfile's and libaudiofile's
// own tools where installed), and the manual's recipes for many files at once are run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "test_support.h"

namespace {

#define REQUIRE_COMMAND(name) \
  if (!HaveCommand(name)) GTEST_SKIP() << name " is not installed"

// Spans in sample frames at 8000 Hz: out of order, repeated and overlapping.
struct sFrameSpan {
  int from, to;
};
const sFrameSpan kSpans[] = {{2000, 4000}, {0, 1000}, {2000, 4000}, {6000, 8000}, {500, 2500}};
const int kRate = 8000;

// The same spans in seconds; every value is a binary fraction, so the tool lands on exactly
// those frames.
Bytes CutListText() {
  Bytes text;
  for (const sFrameSpan& s : kSpans) {
    text += std::to_string(static_cast<double>(s.from) / kRate) + "," +
            std::to_string(static_cast<double>(s.to) / kRate) + "\n";
  }
  return text;
}

int TotalFrames() {
  int frames = 0;
  for (const sFrameSpan& s : kSpans) frames += s.to - s.from;
  return frames;
}

// The file without the named chunk, its RIFF size mended; other chunks are left as they are.
Bytes WithoutChunk(const Bytes& wave, const char* id) {
  Bytes out = wave.substr(0, 12);
  std::size_t at = 12;
  while (at + 8 <= wave.size()) {
    const std::uint32_t size = Le32At(wave, at + 4);
    const std::size_t next =
        wave.compare(at, 4, "data") == 0 ? wave.size() : at + 8 + size + (size & 1);
    if (wave.compare(at, 4, id) != 0) out += wave.substr(at, next - at);
    at = next;
  }
  return out.replace(4, 4, Le32(static_cast<std::uint32_t>(out.size() - 8)));
}

Bytes Trimmed(const TempDir& dir, const std::string& input) {
  Bytes joined;
  for (const sFrameSpan& s : kSpans) {
    const std::string part = dir / "part.raw";
    EXPECT_EQ(RunShell("sox '" + input + "' -t raw '" + part + "' trim " + std::to_string(s.from) +
                       "s =" + std::to_string(s.to) + "s"),
              0);
    joined += ReadFileBytes(part);
  }
  return joined;
}

// The command's standard output with its line ends trimmed; what it says on standard error (a
// Python traceback, say) is dropped, for the whole command list and not only its last command.
std::string CommandOutput(const std::string& command, const TempDir& dir) {
  RunShell("{ " + command + "; } > '" + (dir / "cmd.out") + "' 2>/dev/null");
  Bytes out = ReadFileBytes(dir / "cmd.out");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The audio bytes of a file's data chunk, to its end for a streamed size of 0xFFFFFFFF.
Bytes DataChunkOf(const Bytes& wave) {
  std::size_t at = 12;
  while (at + 8 <= wave.size() && wave.compare(at, 4, "data") != 0) {
    const std::uint32_t size = Le32At(wave, at + 4);
    at += 8 + size + (size & 1);
  }
  if (at + 8 > wave.size()) return "";
  const std::uint32_t size = Le32At(wave, at + 4);
  return wave.substr(at + 8, size == 0xFFFFFFFFu ? Bytes::npos : size);
}

// The file decoded to 16-bit little-endian samples by ffmpeg, or by sox.
Bytes Decoded(const std::string& tool, const std::string& path, const TempDir& dir) {
  const std::string raw = dir / "decoded.raw";
  const std::string command =
      tool == "ffmpeg"
          ? "ffmpeg -v error -y -i '" + path + "' -f s16le -c:a pcm_s16le '" + raw + "'"
          : "sox '" + path + "' -t raw -e signed-integer -b 16 '" + raw + "'";
  EXPECT_EQ(RunShell(command), 0) << command;
  return ReadFileBytes(raw);
}

// Plain rewrites of a file with chunks before its audio, by ffmpeg (seekable or into a pipe)
// and by sox.
const std::string seekable = "ffmpeg -i in.wav -c copy -map_metadata -1 -fflags +bitexact out.wav";
const std::string piped =
    "ffmpeg -i in.wav -c copy -map_metadata -1 -fflags +bitexact -f wav - > out.wav";
const std::string wavpcm = "sox in.wav -t wavpcm out.wav";

bool PythonWaveReads(const std::string& path, const TempDir& dir) {
  return CommandOutput("python3 -c \"import wave; wave.open('" + path + "')\" && echo yes", dir) ==
         "yes";
}

}  // namespace

TEST(Interop, SplicesWhatSoxCutsForEverySampleFormat) {
  REQUIRE_COMMAND("sox");
  REQUIRE_COMMAND("soxi");
  struct {
    const char* shows;
    const char* soxFormat;
  } cases[] = {
      {"8-bit mono", "-b 8 -c 1 -e unsigned-integer"},
      {"16-bit stereo", "-b 16 -c 2 -e signed-integer"},
      {"24-bit extensible", "-b 24 -c 2 -e signed-integer"},
      {"32-bit float", "-b 32 -c 2 -e floating-point"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string made = dir / "made.wav";
    ASSERT_EQ(RunShell("sox -n -r 8000 " + std::string(c.soxFormat) + " '" + made +
                       "' synth 1.2 sine 300-900 sine 440 2>/dev/null"),
              0)
        << c.shows;
    // sox puts a fact chunk before the data of non-PCM and extensible files, which this tool
    // refuses; without it the format chunk is sox's own, byte for byte.
    const Bytes input = WithoutChunk(ReadFileBytes(made), "fact");
    WriteFileBytes(dir / "in.wav", input);
    WriteFileBytes(dir / "in.ktl", CutListText());
    const sRunResult r = RunKutsel(dir, "in.wav");
    ASSERT_EQ(r.exitCode, 0) << c.shows << "\n" << r.out;

    const Bytes output = ReadFileBytes(dir / "in_kt.wav");
    const std::size_t fmtSize = Le32At(input, 16);
    EXPECT_EQ(output.substr(8, 12 + fmtSize), input.substr(8, 12 + fmtSize))
        << c.shows << ": format chunk copied";
    const std::size_t headerBytes = 28 + fmtSize;
    EXPECT_TRUE(output.substr(headerBytes) == Trimmed(dir, made)) << c.shows << ": audio bytes";
    const std::string frames = std::to_string(TotalFrames());
    EXPECT_EQ(CommandOutput("soxi -s '" + (dir / "in_kt.wav") + "'", dir), frames) << c.shows;
    if (HaveCommand("python3") && PythonWaveReads(dir / "in.wav", dir)) {
      EXPECT_EQ(CommandOutput("python3 -c \"import wave; print(wave.open('" + (dir / "in_kt.wav") +
                                  "').getnframes())\"",
                              dir),
                frames)
          << c.shows;
    }
  }
}

TEST(Interop, RefusesSoxFilesWithAFactChunk) {
  REQUIRE_COMMAND("sox");
  TempDir dir;
  ASSERT_EQ(RunShell("sox -n -r 8000 -b 32 -e floating-point '" + (dir / "in.wav") +
                     "' synth 0.5 sine 440"),
            0);
  WriteFileBytes(dir / "in.ktl", "0,0.25\n");
  const sRunResult r = RunKutsel(dir, "in.wav");
  EXPECT_CONSOLE_EQ(r.out, Line("wavファイルのフォーマットエラー(data)です。") + PromptLine());
  EXPECT_EQ(r.exitCode, 2);
}

TEST(Interop, SplicesWhatFfmpegStreamsToAPipe) {
  REQUIRE_COMMAND("ffmpeg");
  REQUIRE_COMMAND("sox");
  TempDir dir;
  const std::string input = dir / "in.wav";
  ASSERT_EQ(
      RunShell("ffmpeg -v error -f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=1.2'"
               " -ac 2 -c:a pcm_s16le -fflags +bitexact -flags:a +bitexact -f wav pipe: > '" +
               input + "'"),
      0);
  const Bytes wave = ReadFileBytes(input);
  ASSERT_EQ(wave.substr(40, 4), Le32(0xFFFFFFFFu)) << "ffmpeg left the streaming data size";
  WriteFileBytes(dir / "in.ktl", CutListText());
  const sRunResult r = RunKutsel(dir, "in.wav");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  Bytes expected;
  for (const sFrameSpan& s : kSpans) expected += wave.substr(44 + 4 * s.from, 4 * (s.to - s.from));
  const Bytes output = ReadFileBytes(dir / "in_kt.wav");
  EXPECT_EQ(output.substr(40, 4), Le32(static_cast<std::uint32_t>(expected.size())));
  EXPECT_TRUE(output.substr(44) == expected);
  EXPECT_EQ(CommandOutput("soxi -s '" + (dir / "in_kt.wav") + "'", dir),
            std::to_string(TotalFrames()));
}

TEST(Interop, RefusesFfmpegFilesWithTheirListChunk) {
  REQUIRE_COMMAND("ffmpeg");
  TempDir dir;
  ASSERT_EQ(
      RunShell("ffmpeg -v error -f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=0.5'"
               " -c:a pcm_s16le '" +
               (dir / "in.wav") + "'"),
      0);
  ASSERT_EQ(ReadFileBytes(dir / "in.wav").substr(36, 4), "LIST");
  WriteFileBytes(dir / "in.ktl", "0,0.25\n");
  const sRunResult r = RunKutsel(dir, "in.wav");
  EXPECT_CONSOLE_EQ(r.out, Line("wavファイルのフォーマットエラー(data)です。") + PromptLine());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(PathExists(dir / "in_kt.wav"));
}

TEST(Interop, CutsFfmpegAdpcmInWholeBlocksThatDecodeAsTheInputDoes) {
  REQUIRE_COMMAND("ffmpeg");
  // ffmpeg writes its nominal bit rate (128 kb/s) as byteRate unless told otherwise; these are
  // the rates a codec writes, sampleRate x blockAlign / samplesPerBlock, in bits.
  struct {
    const char* shows;
    const char* codec;
    int channels;
    int bitRate;
  } cases[] = {
      {"IMA ADPCM, mono", "adpcm_ima_wav", 1, 177000},
      {"MS ADPCM, stereo", "adpcm_ms", 2, 356976},
  };
  // A second, part of one, a backwards span, less than a block, and one past the end at 3 s.
  struct {
    double cFrom, cTo;
  } spans[] = {{1, 2}, {0.25, 0.75}, {2, 1.5}, {0, 0.03}, {2.5, 3.6}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string made = dir / "made.wav";
    ASSERT_EQ(
        RunShell("ffmpeg -v error -f lavfi -i 'sine=frequency=300:sample_rate=44100:"
                 "duration=3' -ac " +
                 std::to_string(c.channels) + " -c:a " + c.codec + " -b:a " +
                 std::to_string(c.bitRate) + " -map_metadata -1 -fflags +bitexact '" + made + "'"),
        0)
        << c.shows;
    // ffmpeg puts a fact chunk before the data of every non-PCM file it can seek in.
    const Bytes input = WithoutChunk(ReadFileBytes(made), "fact");
    const std::size_t fmtSize = Le32At(input, 16);
    ASSERT_EQ(input.substr(20 + fmtSize, 4), "data") << c.shows;
    const std::uint32_t sampleRate = Le32At(input, 24);
    const std::uint32_t byteRate = Le32At(input, 28);
    const std::uint32_t blockAlign = Le32At(input, 32) & 0xFFFF;
    const std::uint32_t samplesPerBlock = Le32At(input, 38) & 0xFFFF;
    ASSERT_EQ(byteRate, sampleRate * blockAlign / samplesPerBlock) << c.shows;

    WriteFileBytes(dir / "in.wav", input);
    Bytes cutList;
    for (const auto& span : spans) {
      cutList += std::to_string(span.cFrom) + "," + std::to_string(span.cTo) + "\n";
    }
    WriteFileBytes(dir / "in.ktl", cutList);
    const sRunResult r = RunKutsel(dir, "in.wav");
    ASSERT_EQ(r.exitCode, 0) << c.shows << "\n" << r.out;

    // Blocks decode on their own, so each span decodes as the same blocks of the input do;
    // blocks past the input's end are zero blocks, which decode to silence.
    const Bytes decodedInput = Decoded("ffmpeg", dir / "in.wav", dir);
    const std::size_t blockBytes = 2 * samplesPerBlock * static_cast<std::size_t>(c.channels);
    Bytes expected;
    for (const auto& span : spans) {
      const double perSecond = static_cast<double>(byteRate) / blockAlign;
      const std::size_t first = static_cast<std::size_t>(span.cFrom * perSecond);
      const double asked = span.cTo > span.cFrom ? span.cTo - span.cFrom : 0;
      const std::size_t blocks = static_cast<std::size_t>(asked * perSecond);
      EXPECT_LE(std::abs(static_cast<double>(blocks * samplesPerBlock) - asked * sampleRate),
                samplesPerBlock)
          << c.shows << ": within a block of " << span.cFrom << "," << span.cTo;
      Bytes piece = decodedInput.substr(std::min(first * blockBytes, decodedInput.size()),
                                        blocks * blockBytes);
      expected += piece + Bytes(blocks * blockBytes - piece.size(), '\0');
    }
    EXPECT_TRUE(Decoded("ffmpeg", dir / "in_kt.wav", dir) == expected) << c.shows;
  }
}

TEST(Interop, PadsSoxMuLawAndALawWithWhatDecodesToSilence) {
  REQUIRE_COMMAND("sox");
  for (const std::string encoding : {"mu-law", "a-law"}) {
    TempDir dir;
    const std::string made = dir / "made.wav";
    ASSERT_EQ(RunShell("sox -n -r 8000 -c 1 -e " + encoding + " '" + made +
                       "' synth 1 sine 440 2>/dev/null"),
              0);
    WriteFileBytes(dir / "in.wav", WithoutChunk(ReadFileBytes(made), "fact"));
    WriteFileBytes(dir / "in.ktl", "-0.25,0.25\n0.75,1.5\n");
    const sRunResult r = RunKutsel(dir, "in.wav");
    ASSERT_EQ(r.exitCode, 0) << encoding << "\n" << r.out;

    // What sox writes for digital silence: mu-law has an exact zero, A-law only the smallest
    // step either side of it.
    const std::string quiet = dir / "quiet.wav";
    ASSERT_EQ(RunShell("sox -D -n -r 8000 -c 1 -e " + encoding + " '" + quiet + "' trim 0 0.001"),
              0);
    const Bytes quietSamples = Decoded("sox", quiet, dir);
    ASSERT_EQ(quietSamples.size(), 16u) << encoding;
    const Bytes silence = quietSamples.substr(0, 2);
    const int silentBits =
        static_cast<unsigned char>(silence[0]) | static_cast<unsigned char>(silence[1]) << 8;
    const int silentSample = silentBits < 0x8000 ? silentBits : silentBits - 0x10000;
    EXPECT_LE(std::abs(silentSample), encoding == "mu-law" ? 0 : 8) << encoding;

    const Bytes decodedInput = Decoded("sox", dir / "in.wav", dir);
    ASSERT_EQ(decodedInput.size(), 16000u) << encoding;
    auto silent = [&silence](std::size_t samples) {
      Bytes out;
      for (std::size_t i = 0; i < samples; ++i) out += silence;
      return out;
    };
    const Bytes expected =
        silent(2000) + decodedInput.substr(0, 4000) + decodedInput.substr(12000) + silent(4000);
    EXPECT_TRUE(Decoded("sox", dir / "in_kt.wav", dir) == expected) << encoding;
  }
}

// Each plain rewrite turns a file with a fact, LIST or JUNK chunk, which the plain header
// refuses, into one it accepts with the same samples.
TEST(Interop, PlainRewritesOfRefusedFilesAreAcceptedWithTheirSamples) {
  REQUIRE_COMMAND("sox");
  REQUIRE_COMMAND("ffmpeg");
  const std::string ffmpegSine =
      "ffmpeg -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5 ";
  const std::string soxSine = "sox -n -r 8000 ";
  struct {
    const char* shows;
    std::string make;
    std::string recipe;
  } cases[] = {
      {"ffmpeg's LIST chunk", ffmpegSine + "-c:a pcm_s16le in.wav", seekable},
      {"ffmpeg's LIST chunk, piped", ffmpegSine + "-c:a pcm_s16le in.wav", piped},
      {"ffmpeg's JUNK chunk", ffmpegSine + "-c:a pcm_s16le -rf64 auto in.wav", seekable},
      {"ffmpeg's fact chunk on float", ffmpegSine + "-c:a pcm_f32le in.wav", piped},
      {"sox's fact chunk on float", soxSine + "-b 32 -e floating-point in.wav synth 0.5 sine 440",
       piped},
      {"sox's fact chunk on 24-bit", soxSine + "-b 24 -c 2 in.wav synth 0.5 sine 440", seekable},
      {"sox's fact chunk on 24-bit, by sox", soxSine + "-b 24 -c 2 in.wav synth 0.5 sine 440",
       wavpcm},
      {"sox's fact chunk on 4 channels", soxSine + "-b 16 -c 4 in.wav synth 0.5 sine 440",
       seekable},
      {"sox's fact chunk on 4 channels, by sox", soxSine + "-b 16 -c 4 in.wav synth 0.5 sine 440",
       wavpcm},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string inDir = "cd '" + dir.path() + "' && ";
    ASSERT_EQ(RunShell(inDir + c.make + " 2>/dev/null"), 0) << c.shows;
    WriteFileBytes(dir / "in.ktl", "0,0.5\n");
    EXPECT_EQ(RunKutsel(dir, "in.wav").exitCode, 2) << c.shows << ": refused as made";

    ASSERT_EQ(RunShell(inDir + c.recipe + " 2>/dev/null"), 0) << c.shows;
    WriteFileBytes(dir / "out.ktl", "0,0.5\n");
    const sRunResult r = RunKutsel(dir, "out.wav");
    ASSERT_EQ(r.exitCode, 0) << c.shows << "\n" << r.out;
    const Bytes output = ReadFileBytes(dir / "out_kt.wav");
    const Bytes samples = DataChunkOf(ReadFileBytes(dir / "in.wav"));
    EXPECT_EQ(samples.size() % 4000, 0u) << c.shows << ": 4000 whole frames";
    EXPECT_TRUE(output.substr(28 + Le32At(output, 16)) == samples) << c.shows;
  }
}

namespace {

Bytes Chunk(const char* id, const Bytes& body) {
  return Bytes(id, 4) + Le32(static_cast<std::uint32_t>(body.size())) + body +
         (body.size() % 2 ? Bytes(1, '\0') : "");
}

// A field recorder's take: 24-bit PCM at 48 kHz, with a Broadcast WAVE "bext" chunk and an
// "iXML" chunk; first the order most recorders write, then one with "bext" before "fmt ".
Bytes RecorderTake(int channels, bool bextFirst) {
  const std::uint16_t block = static_cast<std::uint16_t>(3 * channels);
  const Bytes fmt = Chunk("fmt ", Le16(1) + Le16(static_cast<std::uint16_t>(channels)) +
                                      Le32(48000) + Le32(48000u * block) + Le16(block) + Le16(24));
  const Bytes bext = Chunk("bext", Bytes("take 1") + Bytes(596, '\0'));
  const Bytes ixml = Chunk("iXML", "<?xml version=\"1.0\"?><BWFXML><TAKE>1</TAKE></BWFXML>");
  const Bytes data = Chunk("data", CountingBytes(24000u * block));
  const Bytes body = "WAVE" + (bextFirst ? bext + fmt : fmt + bext) + ixml + data;
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace

// Each writer's files as the writer made them: refused by the plain header with a line naming
// what stands in the way, and read with -s to the same audio bytes as a plain rewrite (or, for
// libaudiofile's G.711 tags, the manual's raw recipe) gives.
TEST(Interop, EachWritersFilesReadWithSkipChunksAsTheirPlainRewrite) {
  REQUIRE_COMMAND("sox");
  REQUIRE_COMMAND("ffmpeg");
  const std::string rawMuLaw =
      "tail -c +59 in.wav | ffmpeg -f mulaw -ar 8000 -ac 1 -i - -c copy -fflags +bitexact -f wav "
      "- > out.wav";
  const std::string rawALaw =
      "tail -c +59 in.wav | ffmpeg -f alaw -ar 8000 -ac 1 -i - -c copy -fflags +bitexact -f wav "
      "- > out.wav";
  const std::string sox = "sox -n -r 8000 -c 1 ";
  const std::string tone = " synth 0.5 sine 440";
  const std::string sox16 = "sox -n -r 8000 -c 1 -b 16 made.wav" + tone + " && ";
  const std::string libsndfile = sox16 + "sndfile-convert ";
  const std::string libaudiofile = sox16 + "sfconvert made.wav in.wav format wave ";
  struct {
    const char* shows;
    const char* tool;  // besides sox and ffmpeg
    std::string make;  // a shell command writing in.wav, or empty for the bytes of input
    Bytes input;
    std::string recipe;
  } cases[] = {
      {"sox mu-law", "", sox + "-e mu-law in.wav" + tone, "", piped},
      {"sox A-law", "", sox + "-e a-law in.wav" + tone, "", piped},
      {"sox IMA ADPCM", "", sox + "-e ima-adpcm in.wav" + tone, "", piped},
      {"sox MS ADPCM", "", sox + "-e ms-adpcm in.wav" + tone, "", piped},
      {"sox GSM", "", sox + "-e gsm-full-rate in.wav" + tone, "", piped},
      {"libsndfile float, with PEAK", "sndfile-convert", libsndfile + "-float32 made.wav in.wav",
       "", piped},
      {"libsndfile mu-law", "sndfile-convert", libsndfile + "-ulaw made.wav in.wav", "", piped},
      {"libsndfile MS ADPCM", "sndfile-convert", libsndfile + "-ms-adpcm made.wav in.wav", "",
       piped},
      {"libsndfile bext", "sndfile-metadata-set",
       sox16 + "sndfile-metadata-set --bext-description take made.wav in.wav", "", seekable},
      {"libsndfile bext, by sox", "sndfile-metadata-set",
       sox16 + "sndfile-metadata-set --bext-description take made.wav in.wav", "", wavpcm},
      {"libaudiofile float", "sfconvert", libaudiofile + "float 1.0 >/dev/null", "", piped},
      {"libaudiofile IMA ADPCM", "sfconvert", libaudiofile + "compression ima >/dev/null", "",
       piped},
      {"libaudiofile mu-law, tag 0x101", "sfconvert", libaudiofile + "compression ulaw >/dev/null",
       "", rawMuLaw},
      {"libaudiofile A-law, tag 0x102", "sfconvert", libaudiofile + "compression alaw >/dev/null",
       "", rawALaw},
      {"recorder, stereo", "", "", RecorderTake(2, false), seekable},
      {"recorder, stereo, by sox", "", "", RecorderTake(2, false), wavpcm},
      {"recorder, bext before fmt", "", "", RecorderTake(2, true), seekable},
      {"recorder, 4 channels", "", "", RecorderTake(4, false), seekable},
      {"recorder, 4 channels, by sox", "", "", RecorderTake(4, false), wavpcm},
      {"RF64", "", "ffmpeg -f lavfi -i sine=sample_rate=8000:duration=0.5 -rf64 always in.wav", "",
       seekable},
      {"RF64, piped", "",
       "ffmpeg -f lavfi -i sine=sample_rate=8000:duration=0.5 -rf64 always in.wav", "", piped},
      {"RF64, by sox", "",
       "ffmpeg -f lavfi -i sine=sample_rate=8000:duration=0.5 -rf64 always in.wav", "", wavpcm},
  };
  for (const auto& c : cases) {
    if (*c.tool != '\0' && !HaveCommand(c.tool)) {
      std::printf("%s: %s is not installed, skipped\n", c.shows, c.tool);
      continue;
    }
    TempDir dir;
    const std::string inDir = "cd '" + dir.path() + "' && ";
    if (c.make.empty()) {
      WriteFileBytes(dir / "in.wav", c.input);
    } else {
      ASSERT_EQ(RunShell(inDir + "{ " + c.make + "; } 2>/dev/null"), 0) << c.shows;
    }
    // Past the end: the whole audio and then silence, so block codecs need no whole blocks.
    WriteFileBytes(dir / "in.ktl", "0,10\n");
    const sRunResult refused = RunKutsel(dir, "in.wav");
    EXPECT_EQ(refused.exitCode, 2) << c.shows << ": refused as made";
    EXPECT_NE(refused.err.find("kutsel: in.wav: "), Bytes::npos) << c.shows << ": " << refused.err;
    EXPECT_NE(Utf8FromSjis(refused.err).find("-s（--skip-chunks）"), std::string::npos)
        << c.shows << ": the way past";

    ASSERT_EQ(RunShell(inDir + "{ " + c.recipe + "; } 2>/dev/null"), 0) << c.shows;
    WriteFileBytes(dir / "out.ktl", "0,10\n");
    const sRunResult r = RunKutsel(dir, "out.wav");
    ASSERT_EQ(r.exitCode, 0) << c.shows << "\n" << r.out;
    const Bytes samples = DataChunkOf(ReadFileBytes(dir / "in.wav"));
    EXPECT_GE(samples.size(), 500u) << c.shows << ": half a second of audio";
    const Bytes output = ReadFileBytes(dir / "out_kt.wav");
    EXPECT_TRUE(output.substr(28 + Le32At(output, 16), samples.size()) == samples) << c.shows;

    // The file as made, read past its chunks: the same audio as the recipe's output gives.
    const sRunResult skipped = RunKutsel(dir, "-s in.wav");
    ASSERT_EQ(skipped.exitCode, 0) << c.shows << "\n" << skipped.out;
    EXPECT_TRUE(DataChunkOf(ReadFileBytes(dir / "in_kt.wav")).substr(0, samples.size()) ==
                samples)
        << c.shows << ": with -s";
  }
}

// What the manual says of libaudiofile's G.711 tags, which ffmpeg does not read (it writes an
// empty data chunk and exits 0), and of making ADPCM with ffmpeg.
TEST(Interop, FfmpegKnowsNotLibaudiofilesTagsAndAdpcmIsMadeIntoAPipe) {
  REQUIRE_COMMAND("sox");
  REQUIRE_COMMAND("ffmpeg");
  if (HaveCommand("sfconvert")) {
    TempDir dir;
    ASSERT_EQ(RunShell("cd '" + dir.path() +
                       "' && sox -n -r 8000 -c 1 -b 16 made.wav synth 0.5 sine 440 && sfconvert "
                       "made.wav in.wav format wave compression ulaw >/dev/null && ffmpeg -i "
                       "in.wav -c copy -map_metadata -1 -fflags +bitexact -f wav - > out.wav "
                       "2>/dev/null"),
              0)
        << "ffmpeg exits 0 on libaudiofile's mu-law";
    EXPECT_EQ(Le32At(ReadFileBytes(dir / "in.wav"), 20) & 0xFFFF, 0x101u);
    EXPECT_EQ(DataChunkOf(ReadFileBytes(dir / "out.wav")), "") << "an empty data chunk";
  }

  const std::string make =
      "ffmpeg -f lavfi -i sine=sample_rate=44100:duration=1 -c:a adpcm_ima_wav -b:a 177000 "
      "-map_metadata -1 -fflags +bitexact ";
  for (const bool intoAPipe : {false, true}) {
    TempDir dir;
    ASSERT_EQ(RunShell("cd '" + dir.path() + "' && " + make +
                       (intoAPipe ? "-f wav - > in.wav" : "in.wav") + " 2>/dev/null"),
              0);
    const Bytes made = ReadFileBytes(dir / "in.wav");
    // sampleRate x blockAlign / samplesPerBlock bytes a second: 44100 x 1024 / 2041.
    EXPECT_EQ(Le32At(made, 28), 22125u) << "byteRate, into a pipe: " << intoAPipe;
    WriteFileBytes(dir / "in.ktl", "0,1\n");
    EXPECT_EQ(RunKutsel(dir, "in.wav").exitCode, intoAPipe ? 0 : 2) << "into a pipe: " << intoAPipe;
  }
}

// The many-files recipes of README and the manual, run as written there on a folder with files
// that fail in each way: each failed file is named with its status, the rest are spliced.
TEST(Interop, TheManyFilesRecipesNameEachFailedFile) {
  REQUIRE_COMMAND("bash");
  REQUIRE_COMMAND("xargs");
  const std::string loop =
      "failed=0\n"
      "while IFS= read -r -d '' f; do\n"
      "  kutsel \"$f\" < /dev/null || { echo \"failed ($?): $f\"; failed=$((failed + 1)); }\n"
      "done < <(find . -maxdepth 1 -iname '*.wav' ! -iname '*_kt.wav' -print0)\n"
      "echo \"$failed failed\"\n";
  const std::string parallel =
      "find . -maxdepth 1 -iname '*.wav' ! -iname '*_kt.wav' -print0 |\n"
      "  xargs -0 -P 4 -n 1 sh -c 'kutsel \"$1\" < /dev/null || { echo \"failed ($?): $1\"; exit "
      "1; }' _\n";
  const Bytes readme = ReadFileBytes(KUTSEL_SOURCE_DIR "/README.md");
  for (const std::string& recipe : {loop, parallel}) {
    std::string indented;
    for (std::size_t at = 0; at < recipe.size();) {
      const std::size_t end = recipe.find('\n', at) + 1;
      indented += "    " + recipe.substr(at, end - at);
      at = end;
    }
    EXPECT_NE(readme.find(indented), std::string::npos) << "README holds\n" << recipe;
  }

  const std::string program = KUTSEL_PROGRAM;
  const std::string onPath = "PATH='" + program.substr(0, program.rfind('/')) + "':\"$PATH\"\n";
  for (const std::string& recipe : {loop, parallel}) {
    TempDir dir;
    const sSong song;
    WriteFileBytes(dir / "song.wav", song.Wave());
    WriteFileBytes(dir / "song.ktl", "1,2\n");
    WriteFileBytes(dir / "take two.WAV", song.Wave());
    WriteFileBytes(dir / "take two.ktl", "0,1\n");
    WriteFileBytes(dir / "bad.wav", "RIFX");
    WriteFileBytes(dir / "bad.ktl", "0,1\n");
    WriteFileBytes(dir / "nolist.wav", song.Wave());
    WriteFileBytes(dir / "old_kt.wav", song.Wave());
    WriteFileBytes(dir / "recipe.sh", onPath + recipe);
    const int status = RunShell("cd '" + dir.path() + "' && bash recipe.sh > log 2>&1");
    const Bytes log = ReadFileBytes(dir / "log");
    EXPECT_NE(log.find("\nfailed (2): ./bad.wav\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nfailed (1): ./nolist.wav\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed (0)"), std::string::npos) << log;
    EXPECT_EQ(log.find("old_kt"), std::string::npos) << "an earlier output was run: " << log;
    if (recipe == loop) {
      EXPECT_EQ(status, 0);
      EXPECT_NE(log.find("\n2 failed\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(status, 123) << "xargs: some run failed";
    }
    EXPECT_TRUE(ReadFileBytes(dir / "song_kt.wav") == song.Spliced(1, 2));
    EXPECT_TRUE(ReadFileBytes(dir / "take two_kt.wav") == song.Spliced(0, 1));
  }
}
