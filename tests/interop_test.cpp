// The tool's output against independent tools: sox cuts the same spans, soxi and Python's
// wave module read the result, and ffmpeg provides streamed and LIST-tagged inputs.
#include <gtest/gtest.h>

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

std::string CommandOutput(const std::string& command, const TempDir& dir) {
  RunShell(command + " > '" + (dir / "cmd.out") + "' 2>/dev/null");
  Bytes out = ReadFileBytes(dir / "cmd.out");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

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
  EXPECT_EQ(r.out, Sjis("wavファイルのフォーマットエラー(data)です。") + "\n" + PromptLine());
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
  EXPECT_EQ(r.out, Sjis("wavファイルのフォーマットエラー(data)です。") + "\n" + PromptLine());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(PathExists(dir / "in_kt.wav"));
}
