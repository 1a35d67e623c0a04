// Other writers' chunks and the RF64 form against independent tools: files from sox, ffmpeg and
// libsndfile are read by walking their chunks and must give the audio that a chunk walk in
// Python finds; RF64 outputs must decode in ffmpeg, sox and libsndfile to the spans cut from
// the input, past 4 GiB too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files.h"
#include "splice/byte_source.h"
#include "splice/header_notes.h"
#include "splice/wave_header.h"
#include "test_support.h"

namespace {

// Runs a command in dir with a time limit and a file-size limit (in the shell's 512-byte
// blocks), so a tool that hangs or writes without end cannot stall or fill the machine.
int RunLimited(const TempDir& dir, const std::string& command, int seconds = 60,
               long long maxBytes = 256ll << 20) {
  sChildLimits limits;
  limits.seconds = seconds;
  limits.fileBytes = static_cast<std::uint64_t>(maxBytes);
  return RunShell("cd '" + dir.path() + "' && " + command, limits);
}

// Finds the format and data chunks by their sizes and pad bytes, RF64's through ds64, and
// writes the audio to the second file; prints the format fields, the audio's offset and length.
const char kPythonWalk[] = R"(import struct, sys
b = open(sys.argv[1], 'rb').read()
wide = b[:4] in (b'RF64', b'BW64')
at, wide_data, fmt = 12, 0, None
while at + 8 <= len(b):
    cid, size = b[at:at + 4], struct.unpack('<I', b[at + 4:at + 8])[0]
    if cid == b'ds64':
        wide_data = struct.unpack('<Q', b[at + 16:at + 24])[0]
    elif cid == b'fmt ' and fmt is None:
        fmt = struct.unpack('<HHIIHH', b[at + 8:at + 24])
    elif cid == b'data':
        if wide and size == 0xFFFFFFFF:
            size = wide_data
        start, rest = at + 8, len(b) - at - 8
        if size in (0, 0xFFFFFFFF) or size > rest:
            size = rest
        open(sys.argv[2], 'wb').write(b[start:start + size])
        tag, channels, rate, _, align, bits = fmt
        print(tag, channels, rate, align, bits, start, size)
        break
    at += 8 + size + (size & 1)
)";

struct sPythonWalk {
  long long tag = -1, channels = -1, rate = -1, blockAlign = -1, bits = -1, start = -1, length = -1;
};

sPythonWalk WalkInPython(const TempDir& dir, const std::string& name, const std::string& audio) {
  WriteFileBytes(dir / "walk.py", kPythonWalk);
  RunLimited(dir, "python3 walk.py " + name + " " + audio + " > walk.out");
  sPythonWalk w;
  std::sscanf(ReadFileBytes(dir / "walk.out").c_str(), "%lld %lld %lld %lld %lld %lld %lld", &w.tag,
              &w.channels, &w.rate, &w.blockAlign, &w.bits, &w.start, &w.length);
  return w;
}

struct sHeaderRead {
  StageResult ended;
  sWaveFormat format;
  sHeaderLayout layout;
};

sHeaderRead ReadHeaderOfFile(const std::string& path, bool skipChunks) {
  sHeaderRead read;
  sSystemError error;
  FileStream file = OpenRegularFileForReading(path, error);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return read;
  }
  FileBytes bytes(file.get());
  sHeaderOptions options;
  options.skipChunks = skipChunks;
  read.ended = ReadWaveHeader(bytes, options, read.format, read.layout);
  return read;
}

// A plain 16-bit file by sox, for the tools that need an input.
const std::string kSoxPlain = "sox -V1 -n -b 16 p.wav synth 1 sine 440 && ";

}  // namespace

TEST(ChunksInterop, OtherWritersFilesReadWhereAPythonWalkFindsTheAudio) {
  struct {
    const char* shows;
    const char* tool;
    std::string command;  // writes in.wav
    eRefusalCause cause;  // what the plain form meets
  } cases[] = {
      {"sox 24-bit: extensible, fact", "sox", "sox -V1 -n -b 24 in.wav synth 1 sine 440",
       eRefusalCause::kChunkBeforeData},
      {"sox float: fact", "sox", "sox -V1 -n -e float -b 32 in.wav synth 1 sine 440",
       eRefusalCause::kChunkBeforeData},
      {"ffmpeg: LIST", "ffmpeg", "ffmpeg -v error -f lavfi -i sine=d=1 in.wav",
       eRefusalCause::kChunkBeforeData},
      {"ffmpeg -rf64 always", "ffmpeg", "ffmpeg -v error -f lavfi -i sine=d=1 -rf64 always in.wav",
       eRefusalCause::kWideForm},
      {"ffmpeg -rf64 always into a pipe: ds64 sizes left 0", "ffmpeg",
       "ffmpeg -v error -f lavfi -i sine=d=1 -rf64 always -f wav - > in.wav",
       eRefusalCause::kWideForm},
      {"ffmpeg -rf64 auto: JUNK before fmt", "ffmpeg",
       "ffmpeg -v error -f lavfi -i sine=d=1 -rf64 auto in.wav", eRefusalCause::kChunkBeforeFormat},
      {"ffmpeg IMA ADPCM: fact, LIST", "ffmpeg",
       "ffmpeg -v error -f lavfi -i sine=d=1 -c:a adpcm_ima_wav in.wav",
       eRefusalCause::kChunkBeforeData},
      {"libsndfile float: fact, PEAK", "sndfile-convert",
       kSoxPlain + "sndfile-convert -float32 p.wav in.wav", eRefusalCause::kChunkBeforeData},
      {"libsndfile RF64", "sndfile-convert",
       kSoxPlain + "sndfile-convert p.wav in.rf64 && mv in.rf64 in.wav", eRefusalCause::kWideForm},
      {"libsndfile bext", "sndfile-metadata-set",
       kSoxPlain + "sndfile-metadata-set --bext-description kutsel p.wav in.wav",
       eRefusalCause::kChunkBeforeData},
  };
  for (const auto& c : cases) {
    if (!HaveCommand(c.tool) || !HaveCommand("sox") || !HaveCommand("python3")) {
      std::printf("skipped, %s or sox or python3 is not installed: %s\n", c.tool, c.shows);
      continue;
    }
    TempDir dir;
    ASSERT_EQ(RunLimited(dir, c.command), 0) << c.shows;
    const sPythonWalk walk = WalkInPython(dir, "in.wav", "audio.raw");
    ASSERT_GT(walk.length, 0) << c.shows;

    const sHeaderRead read = ReadHeaderOfFile(dir / "in.wav", true);
    ASSERT_EQ(read.ended, std::nullopt) << c.shows;
    EXPECT_EQ(read.format.formatTag, walk.tag) << c.shows;
    EXPECT_EQ(read.format.channels, walk.channels) << c.shows;
    EXPECT_EQ(read.format.sampleRate, walk.rate) << c.shows;
    EXPECT_EQ(read.format.blockAlign, walk.blockAlign) << c.shows;
    EXPECT_EQ(read.format.bitsPerSample, walk.bits) << c.shows;
    EXPECT_EQ(read.layout.dataStart, walk.start) << c.shows;
    const Bytes file = ReadFileBytes(dir / "in.wav");
    EXPECT_TRUE(file.substr(static_cast<std::size_t>(read.layout.dataStart),
                            static_cast<std::size_t>(read.layout.audioBytes)) ==
                ReadFileBytes(dir / "audio.raw"))
        << c.shows;

    // Without the option it is refused as before, saying what stood in the way.
    const sHeaderRead plain = ReadHeaderOfFile(dir / "in.wav", false);
    EXPECT_NE(plain.ended, std::nullopt) << c.shows;
    EXPECT_EQ(plain.layout.refusal, c.cause) << c.shows;
  }
}

namespace {

struct sFrameSpan {
  int from, to;
};
const sFrameSpan kSpans[] = {{2000, 4000}, {0, 1000}, {2000, 4000}, {6000, 8000}, {500, 2500}};

// The decoded samples of path, in the encoding given by each tool's own words for it.
Bytes DecodedBy(const std::string& tool, const TempDir& dir, bool isFloat) {
  std::string command;
  if (tool == "ffmpeg") {
    command = std::string("ffmpeg -v error -y -i out.wav -f ") +
              (isFloat ? "f32le -c:a pcm_f32le" : "s16le -c:a pcm_s16le") + " out.raw";
  } else if (tool == "sox") {
    command = "sox -V1 out.wav -t raw out.raw";
  } else {
    command =
        std::string("sndfile-convert ") + (isFloat ? "-float32" : "-pcm16") + " out.wav out.raw";
  }
  RunShell("rm -f '" + (dir / "out.raw") + "'");
  EXPECT_EQ(RunLimited(dir, command), 0) << command;
  return ReadFileBytes(dir / "out.raw");
}

}  // namespace

TEST(ChunksInterop, Rf64OutputsDecodeToTheSpansCutFromTheInput) {
  if (!HaveCommand("sox")) GTEST_SKIP() << "sox is not installed";
  struct {
    const char* shows;
    const char* make;
    bool isFloat;
  } inputs[] = {
      {"16-bit stereo", "sox -V1 -n -b 16 -c 2 -r 8000 in.wav synth 1 sine 440 sine 660", false},
      {"32-bit float with fact", "sox -V1 -n -e float -b 32 -c 2 -r 8000 in.wav synth 1 sine 440",
       true},
  };
  for (const auto& input : inputs) {
    TempDir dir;
    ASSERT_EQ(RunLimited(dir, input.make), 0) << input.shows;
    const sHeaderRead read = ReadHeaderOfFile(dir / "in.wav", true);
    ASSERT_EQ(read.ended, std::nullopt) << input.shows;
    const Bytes file = ReadFileBytes(dir / "in.wav");
    Bytes body;
    for (const sFrameSpan& s : kSpans) {
      body += file.substr(
          static_cast<std::size_t>(read.layout.dataStart + s.from * read.format.blockAlign),
          static_cast<std::size_t>((s.to - s.from) * read.format.blockAlign));
    }
    // The RF64 form, for a body that would fit the plain one.
    WaveHeaderBuilder builder(eHeaderForm::kRf64);
    builder.AppendFormatChunk(read.format);
    const std::int64_t bodyBytes = static_cast<std::int64_t>(body.size());
    builder.EndWithData(bodyBytes, SampleCount(read.format, bodyBytes));
    WriteFileBytes(dir / "out.wav", Bytes(builder.Bytes().begin(), builder.Bytes().end()) + body);
    for (const char* tool : {"ffmpeg", "sox", "sndfile-convert"}) {
      if (!HaveCommand(tool)) {
        std::printf("skipped, %s is not installed\n", tool);
        continue;
      }
      EXPECT_TRUE(DecodedBy(tool, dir, input.isFloat) == body) << input.shows << ", " << tool;
    }
  }
}

namespace {

// 16-bit stereo at 1024 Hz: a second is 4096 bytes and every whole frame's time is exact in
// binary. The input's audio runs just past 4 GiB, under a streamed data size of 0xFFFFFFFF.
constexpr std::int64_t kFrameRate = 1024;
constexpr std::int64_t kBigAudioBytes = (std::int64_t{1} << 32) + (std::int64_t{1} << 22);
constexpr std::int64_t kInputHeaderBytes = 44;

struct sMarker {
  std::int64_t audioOffset;
  Bytes bytes;
};

void WriteAt(int fd, std::int64_t offset, const Bytes& bytes) {
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

std::int64_t FreeBytesAt(const std::string& path) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

// count bytes of the file at offset.
Bytes BytesAt(const std::string& path, std::int64_t offset, std::size_t count) {
  Bytes out(count, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  const ssize_t got = fd < 0 ? -1 : pread(fd, &out[0], count, offset);
  if (fd >= 0) close(fd);
  out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return out;
}

// The streamed 16-bit stereo format of the big input, at kFrameRate.
sFixtureFormat BigFormat() {
  sFixtureFormat format;
  format.sampleRate = kFrameRate;
  format.byteRate = 4 * kFrameRate;
  format.dataSizeFromAudio = false;
  format.dataSize = 0xFFFFFFFFu;
  return format;
}

// big.wav in the folder: kBigAudioBytes of audio, holes but for the markers.
void WriteBigInput(const TempDir& dir, const std::vector<sMarker>& markers) {
  const int fd = open((dir / "big.wav").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  WriteAt(fd, 0, MakeWave(BigFormat(), ""));
  for (const sMarker& m : markers) WriteAt(fd, kInputHeaderBytes + m.audioOffset, m.bytes);
  ASSERT_EQ(ftruncate(fd, kInputHeaderBytes + kBigAudioBytes), 0);
  close(fd);
}

// The bytes before the audio of an RF64 output of the big input's format holding audioBytes.
constexpr std::int64_t kRf64HeaderBytes = 12 + 36 + 24 + 8;
Bytes Rf64Header(std::int64_t audioBytes) {
  auto le64 = [](std::uint64_t v) {
    return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
  };
  const Bytes fmt = MakeWave(BigFormat(), "").substr(12, 24);
  return "RF64" + Le32(0xFFFFFFFFu) + "WAVE" + "ds64" + Le32(28) +
         le64(kRf64HeaderBytes - 8 + audioBytes) + le64(audioBytes) + le64(audioBytes / 4) +
         Le32(0) + fmt + "data" + Le32(0xFFFFFFFFu);
}

}  // namespace

TEST(BigRf64, AnOutputPastFourGigabytesIsRf64AndDecodes) {
  // The whole audio, then its last 4 MiB: 4 GiB + 8 MiB of output, written for real.
  constexpr std::int64_t kOutputAudioBytes = kBigAudioBytes + (std::int64_t{1} << 22);
  TempDir dir;
  if (FreeBytesAt(dir.path()) < kOutputAudioBytes + (std::int64_t{2} << 30)) {
    GTEST_SKIP() << "needs 6.1 GB free in " << dir.path() << " for a 4.3 GB output";
  }
  // Distinct bytes at the start, across 2 GiB, across 4 GiB and at the very end.
  const std::vector<sMarker> markers = {
      {0, CountingBytes(4096)},
      {(std::int64_t{1} << 31) - 2048, Bytes(2048, 'A') + CountingBytes(2048)},
      {(std::int64_t{1} << 32) - 2048, CountingBytes(4096)},
      {kBigAudioBytes - 4096, Bytes(4096, 'Z')},
  };
  WriteBigInput(dir, markers);
  const std::int64_t seconds = kBigAudioBytes / (4 * kFrameRate);
  WriteFileBytes(dir / "big.ktl", "0," + std::to_string(seconds) + "\n" +
                                      std::to_string(seconds - 1024) + "," +
                                      std::to_string(seconds) + "\n");
  ASSERT_EQ(RunLimited(dir, "\"" KUTSEL_PROGRAM "\" big.wav < /dev/null > run.out", 600,
                       kOutputAudioBytes + (std::int64_t{1} << 20)),
            0)
      << ReadFileBytes(dir / "run.out");

  // The header, against the fields written out here.
  const std::string out = dir / "big_kt.wav";
  const std::int64_t outHeaderBytes = kRf64HeaderBytes;
  EXPECT_EQ(BytesAt(out, 0, outHeaderBytes), Rf64Header(kOutputAudioBytes));
  const Bytes lastMarker = markers.back().bytes;
  for (const sMarker& m : markers) {
    EXPECT_TRUE(BytesAt(out, outHeaderBytes + m.audioOffset, m.bytes.size()) == m.bytes)
        << "marker at " << m.audioOffset;
  }
  EXPECT_TRUE(BytesAt(out, outHeaderBytes + kOutputAudioBytes - 4096, 4096) == lastMarker)
      << "the second span ends where the audio ends";

  // ffmpeg seeks in it and decodes the marker that straddles 4 GiB; libsndfile counts its
  // frames through ds64. (sox, which decodes the small RF64 outputs above, reads on to the end
  // of its input after a trim, half a minute for this file, so it is left out here.)
  const sMarker& across = markers[2];
  const std::int64_t frame = across.audioOffset / 4;
  if (HaveCommand("ffmpeg")) {
    char seek[32];  // a whole frame at 1024 Hz is a time of at most ten decimals
    std::snprintf(seek, sizeof seek, "%.10f", static_cast<double>(frame) / kFrameRate);
    EXPECT_EQ(RunLimited(dir, std::string("ffmpeg -v error -ss ") + seek +
                                  " -i big_kt.wav -t 1 -f s16le "
                                  "-c:a pcm_s16le ff.raw"),
              0);
    EXPECT_TRUE(ReadFileBytes(dir / "ff.raw") == across.bytes) << "ffmpeg from " << seek << " s";
  }
  if (HaveCommand("sndfile-info")) {
    // It also reads every sample for the signal's peak.
    RunLimited(dir, "sndfile-info big_kt.wav > info.out", 300);
    EXPECT_NE(ReadFileBytes(dir / "info.out")
                  .find("Frames      : " + std::to_string(kOutputAudioBytes / 4)),
              std::string::npos)
        << ReadFileBytes(dir / "info.out");
  }
}

TEST(BigRf64, AnInvertedSplitsPiecePastFourGigabytesIsRf64AndTheOtherPiecePlain) {
  // The second second taken out: the piece before it is one second, the one after it the rest,
  // 4 GiB + 4 MiB - 8 KiB, written for real.
  constexpr std::int64_t kRestBytes = kBigAudioBytes - 2 * 4 * kFrameRate;
  TempDir dir;
  if (FreeBytesAt(dir.path()) < kRestBytes + (std::int64_t{2} << 30)) {
    GTEST_SKIP() << "needs 6.1 GB free in " << dir.path() << " for a 4.3 GB output";
  }
  const std::vector<sMarker> markers = {
      {0, CountingBytes(4096)},
      {8192, Bytes(4096, 'B')},
      {(std::int64_t{1} << 32) - 2048, CountingBytes(4096)},
      {kBigAudioBytes - 4096, Bytes(4096, 'Z')},
  };
  WriteBigInput(dir, markers);
  WriteFileBytes(dir / "big.ktl", "1,2\n");
  ASSERT_EQ(RunLimited(dir, "\"" KUTSEL_PROGRAM "\" -y --invert --split big.wav > run.out", 600,
                       kRestBytes + (std::int64_t{1} << 20)),
            0)
      << ReadFileBytes(dir / "run.out");

  EXPECT_TRUE(ReadFileBytes(dir / "big_kt_001.wav") == ExpectedHeader(BigFormat(), 4096) +
                                                            markers[0].bytes)
      << "the piece before the span: the plain form";
  const std::string rest = dir / "big_kt_002.wav";
  const std::int64_t restHeaderBytes = kRf64HeaderBytes;
  EXPECT_EQ(BytesAt(rest, 0, restHeaderBytes), Rf64Header(kRestBytes));
  for (std::size_t i = 1; i < markers.size(); ++i) {
    const sMarker& m = markers[i];
    EXPECT_TRUE(BytesAt(rest, restHeaderBytes + m.audioOffset - 8192, m.bytes.size()) == m.bytes)
        << "marker at " << m.audioOffset;
  }
  struct stat info;
  ASSERT_EQ(stat(rest.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, restHeaderBytes + kRestBytes);
}

// Past the plain form every chunk the output has ends at an even offset: -s on a valid file
// whose format chunk is odd (and so followed by its pad byte) writes that pad byte too, and
// odd audio gets one after it, counted in the RIFF size; each output is read back by the other
// writers' readers as the spans' samples. The plain form of a plain input is its own header.
TEST(ChunksInterop, OutputsOfSkipChunksAreReadByOtherReadersWhateverTheChunkSizes) {
  const Bytes audio = CountingBytes(3001);  // 8-bit mono: frames of one byte, an odd count
  sFixtureFormat format;
  format.channels = 1;
  format.sampleRate = 1000;
  format.byteRate = 1000;
  format.blockAlign = 1;
  format.bitsPerSample = 8;
  // A 17-byte format chunk, as some writers make it: the fixed fields and one byte more.
  const sFixtureFormat mono8 = format;
  const Bytes fmt17 = "fmt " + Le32(17) + MakeWave(mono8, "").substr(20, 16) + Bytes(1, '\0');
  const auto wave = [](const Bytes& fmtChunk, const Bytes& data) {
    const Bytes body = "WAVE" + fmtChunk + (fmtChunk.size() % 2 ? Bytes(1, '\0') : "") + "data" +
                       Le32(static_cast<std::uint32_t>(data.size())) + data +
                       (data.size() % 2 ? Bytes(1, '\0') : "");
    return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
  };
  TempDir dir;
  WriteFileBytes(dir / "in.wav", wave(fmt17, audio));
  WriteFileBytes(dir / "in.ktl", "0.5,1.5011\n");  // 1001 frames: odd audio
  ASSERT_EQ(RunLimited(dir, "'" KUTSEL_PROGRAM "' -y -s in.wav"), 0);
  const Bytes out = ReadFileBytes(dir / "in_kt.wav");
  const Bytes expectedAudio = audio.substr(500, 1001);
  EXPECT_EQ(out, wave(fmt17, expectedAudio)) << "the format chunk's pad, then the audio's";
  EXPECT_EQ(Le32At(out, 4) + 8, out.size()) << "the RIFF size counts both pad bytes";
  // (sox 14.4 reads no odd format chunk with its pad byte, the input's neither.)
  for (const char* tool : {"ffmpeg", "sndfile-convert"}) {
    if (!HaveCommand(tool)) {
      std::printf("skipped, %s is not installed\n", tool);
      continue;
    }
    RunShell("cd '" + dir.path() + "' && cp in_kt.wav out.wav");
    const std::string command = std::string(tool) == "ffmpeg"
                                    ? "ffmpeg -v error -y -i out.wav -f u8 -c:a pcm_u8 out.raw"
                                    : "sndfile-convert -pcmu8 out.wav out.raw";
    RunShell("rm -f '" + (dir / "out.raw") + "'");
    EXPECT_EQ(RunLimited(dir, command), 0) << command;
    EXPECT_TRUE(ReadFileBytes(dir / "out.raw") == expectedAudio) << tool;
  }
  // Without -s, a plain input (no pad after an even format chunk, odd audio) keeps its form.
  WriteFileBytes(dir / "plain.wav", MakeWave(mono8, audio));
  WriteFileBytes(dir / "plain.ktl", "0.5,1.5011\n");
  ASSERT_EQ(RunLimited(dir, "'" KUTSEL_PROGRAM "' -y plain.wav"), 0);
  EXPECT_EQ(ReadFileBytes(dir / "plain_kt.wav"), ExpectedHeader(mono8, 1001) + expectedAudio);
}
