// The output stage: what lands in the file, byte for byte, run through the built program,
// and the failures that only a hand-built job can provoke.
#include "splice/output_stage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>

#include "captured_report.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "splice/messages.h"
#include "splice/span_copy.h"
#include "splice/span_rule.h"
#include "splice/wave_header.h"
#include "test_support.h"

namespace {

struct sSpliceOutcome {
  int code = -1;
  Bytes printed;
  bool outputExists = false;
  Bytes output;
};

// A cut list of the spans, each time written to the last bit.
Bytes CutListFor(const std::vector<sCRange>& spans) {
  Bytes cutList;
  for (const sCRange& span : spans) {
    char line[64];
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", span.cFrom, span.cTo);
    cutList += line;
  }
  return cutList;
}

// Splices the WAVE bytes by the spans in a fresh directory with the built program.
sSpliceOutcome Splice(const Bytes& wave, const std::vector<sCRange>& spans) {
  TempDir dir;
  WriteFileBytes(dir / "in.wav", wave);
  WriteFileBytes(dir / "in.ktl", CutListFor(spans));
  const sRunResult run = RunKutsel(dir, "in.wav");
  sSpliceOutcome outcome;
  outcome.code = run.exitCode;
  outcome.printed = run.out;
  outcome.outputExists = PathExists(dir / "in_kt.wav");
  outcome.output = ReadFileBytes(dir / "in_kt.wav");
  return outcome;
}

// The last message of a run, before the prompt.
Bytes LastMessage(const Bytes& printed) {
  const Bytes withoutPrompt = printed.substr(0, printed.size() - PromptLine().size());
  const std::size_t lineStart = withoutPrompt.rfind('\n', withoutPrompt.size() - 2);
  return withoutPrompt.substr(lineStart == Bytes::npos ? 0 : lineStart + 1);
}

const Bytes kFinished = Line("wav切り貼りが終了しました。");

}  // namespace

// 100 frames per second of 4 bytes: one second of audio is 400 bytes.
TEST(WriteSplicedWave, CopiesSpansInListOrder) {
  const sFixtureFormat f;
  const Bytes audio = CountingBytes(2000);
  struct {
    const char* shows;
    std::vector<sCRange> spans;
    Bytes body;
  } cases[] = {
      {"no spans: a bare header", {}, ""},
      {"two spans", {{0, 1}, {2.5, 3}}, audio.substr(0, 400) + audio.substr(1000, 200)},
      {"later span first", {{4, 4.5}, {0, 0.5}}, audio.substr(1600, 200) + audio.substr(0, 200)},
      {"a span twice", {{1, 1.25}, {1, 1.25}}, audio.substr(400, 100) + audio.substr(400, 100)},
      {"overlapping spans", {{0, 2}, {1, 3}}, audio.substr(0, 800) + audio.substr(400, 800)},
      {"separate truncation", {{0.375, 0.5}}, audio.substr(148, 48)},
      {"the whole audio", {{0, 5}}, audio},
      {"backwards span adds nothing", {{3, 1}, {0, 0.25}}, audio.substr(0, 100)},
  };
  for (const auto& c : cases) {
    const sSpliceOutcome r = Splice(MakeWave(f, audio), c.spans);
    EXPECT_EQ(r.code, 0) << c.shows;
    EXPECT_CONSOLE_EQ(LastMessage(r.printed), kFinished) << c.shows;
    EXPECT_EQ(r.output, ExpectedHeader(f, static_cast<std::uint32_t>(c.body.size())) + c.body)
        << c.shows;
  }
}

TEST(WriteSplicedWave, FillsBytesOutsideTheAudioWithSilence) {
  sFixtureFormat pcm16;
  sFixtureFormat pcm8;
  pcm8.channels = 4;
  pcm8.bitsPerSample = 8;
  // The silence byte comes from the format code, the extensible GUID's when there is one.
  auto eightBit = [](std::uint16_t tag, const Bytes& extra) {
    sFixtureFormat f = WithExtra(tag, extra);
    f.channels = 4;
    f.bitsPerSample = 8;
    return f;
  };
  const sFixtureFormat extensible8 = eightBit(0xFFFE, ExtensibleExtra(8, StandardSubFormat(1)));
  const sFixtureFormat muLaw = eightBit(7, Le16(0));
  const sFixtureFormat aLaw = eightBit(6, Le16(0));
  sFixtureFormat extensibleFloat = eightBit(0xFFFE, ExtensibleExtra(32, StandardSubFormat(3)));
  extensibleFloat.channels = 1;
  extensibleFloat.bitsPerSample = 32;
  sFixtureFormat streamed;
  streamed.dataSizeFromAudio = false;
  streamed.dataSize = 0xFFFFFFFFu;
  sFixtureFormat zeroSize;
  zeroSize.dataSizeFromAudio = false;
  const Bytes audio = CountingBytes(800);
  const Bytes trailer = "LIST" + Le32(8) + "INFOabcd";
  struct {
    const char* shows;
    sFixtureFormat format;
    Bytes afterAudio;
    std::vector<sCRange> spans;
    Bytes body;
  } cases[] = {
      {"16-bit past the end", pcm16, "", {{1.5, 2.5}}, audio.substr(600) + Bytes(200, '\0')},
      {"8-bit past the end", pcm8, "", {{1.5, 2.5}}, audio.substr(600) + Bytes(200, '\x80')},
      {"extensible 8-bit PCM",
       extensible8,
       "",
       {{1.5, 2.5}},
       audio.substr(600) + Bytes(200, '\x80')},
      {"mu-law", muLaw, "", {{-0.25, 0.25}}, Bytes(100, '\xFF') + audio.substr(0, 100)},
      {"A-law", aLaw, "", {{1.5, 2.5}}, audio.substr(600) + Bytes(200, '\xD5')},
      {"extensible float", extensibleFloat, "", {{1.5, 2.5}}, audio.substr(600) + Bytes(200, '\0')},
      {"negative start", pcm16, "", {{-0.5, 0.5}}, Bytes(200, '\0') + audio.substr(0, 200)},
      {"8-bit negative start",
       pcm8,
       "",
       {{-0.25, 0.25}},
       Bytes(100, '\x80') + audio.substr(0, 100)},
      {"wholly past the end, then a normal span",
       pcm16,
       "",
       {{10, 10.5}, {0, 0.25}},
       Bytes(200, '\0') + audio.substr(0, 100)},
      {"wholly before the start", pcm16, "", {{-3, -2}}, Bytes(400, '\0')},
      {"around the whole audio",
       pcm16,
       "",
       {{-0.25, 2.25}},
       Bytes(100, '\0') + audio + Bytes(100, '\0')},
      {"a chunk after the data is not audio",
       pcm16,
       trailer,
       {{1.75, 2.25}},
       audio.substr(700) + Bytes(100, '\0')},
      {"0xFFFFFFFF data size runs to the end",
       streamed,
       "",
       {{1.75, 2.25}},
       audio.substr(700) + Bytes(100, '\0')},
      {"0 data size runs to the end",
       zeroSize,
       "",
       {{1.75, 2.25}},
       audio.substr(700) + Bytes(100, '\0')},
  };
  for (const auto& c : cases) {
    const sSpliceOutcome r = Splice(MakeWave(c.format, audio) + c.afterAudio, c.spans);
    EXPECT_EQ(r.code, 0) << c.shows;
    EXPECT_EQ(r.output,
              ExpectedHeader(c.format, static_cast<std::uint32_t>(c.body.size())) + c.body)
        << c.shows;
  }
}

// An IMA ADPCM header: 256-byte blocks of 505 samples at 8000 Hz, declared as 1024 bytes a
// second, so a span is whole blocks at 4 blocks a second and silence is zero blocks.
TEST(WriteSplicedWave, CutsBlockCodecsInWholeBlocks) {
  sFixtureFormat ima = WithExtra(0x11, Le16(2) + Le16(505));
  ima.channels = 1;
  ima.sampleRate = 8000;
  ima.byteRate = 1024;
  ima.blockAlign = 256;
  ima.bitsPerSample = 4;
  const Bytes audio = CountingBytes(2048);
  struct {
    const char* shows;
    std::vector<sCRange> spans;
    Bytes body;
  } cases[] = {
      {"1.2 blocks in, 2 blocks long", {{0.3, 0.8}}, audio.substr(256, 512)},
      {"past the end", {{1.5, 2.6}}, audio.substr(1536) + Bytes(512, '\0')},
      {"a block before the start", {{-0.25, 0.25}}, Bytes(256, '\0') + audio.substr(0, 256)},
      {"less than a block", {{1, 1.2}}, ""},
  };
  for (const auto& c : cases) {
    const sSpliceOutcome r = Splice(MakeWave(ima, audio), c.spans);
    EXPECT_EQ(r.code, 0) << c.shows;
    EXPECT_EQ(r.output, ExpectedHeader(ima, static_cast<std::uint32_t>(c.body.size())) + c.body)
        << c.shows;
  }
}

TEST(WriteSplicedWave, CopiesTheFormatChunkVerbatim) {
  const sFixtureFormat eighteen = WithExtra(1, Bytes("\x00\x00", 2));
  const sFixtureFormat extensible =
      WithExtra(0xFFFE, Bytes("\x16\x00\x10\x00\x03\x00\x00\x00", 8) + CountingBytes(16));
  const Bytes audio = CountingBytes(800);
  for (const sFixtureFormat& f : {eighteen, extensible}) {
    const sSpliceOutcome r = Splice(MakeWave(f, audio), {{1, 1.5}, {0, 0.25}});
    EXPECT_EQ(r.code, 0) << "fmtSize " << f.fmtSize;
    EXPECT_EQ(r.output, ExpectedHeader(f, 300) + audio.substr(400, 200) + audio.substr(0, 100))
        << "fmtSize " << f.fmtSize;
  }
}

TEST(WriteSplicedWave, AReadFailureIsReportedAndRemovesTheOutput) {
  // One span read on its own, and two nearby spans that share one read.
  const std::vector<std::vector<sCRange>> lists = {{{0, 1}}, {{0, 0.01}, {0.02, 0.03}}};
  for (const std::vector<sCRange>& spans : lists) {
    for (const bool shrunk : {false, true}) {
      TempDir dir;
      const Bytes wave = MakeWave(sFixtureFormat{}, CountingBytes(800));
      WriteFileBytes(dir / "in.wav", wave);
      sSpliceJob job;
      job.inputName = dir / "in.wav";
      job.outputName = dir / "in_kt.wav";
      sSystemError error;
      job.input = OpenRegularFileForReading(job.inputName, error);
      FileBytes bytes(job.input.get());
      ASSERT_EQ(ReadWaveHeader(bytes, {}, job.format, job.layout), std::nullopt);
      job.rule = SpanRuleOf(job.format, job.layout.audioBytes);
      if (shrunk) {
        // The input loses its audio once its header is read: the read comes up short, and
        // says so, whatever an earlier call left in errno.
        WriteFileBytes(job.inputName, wave.substr(0, 44));
        errno = EAGAIN;
      } else {
        // Swap in a stream of the same file that refuses reads, at the same position.
        job.input.reset(std::fopen((dir / "in.wav").c_str(), "ab"));
        ASSERT_EQ(fseeko(job.input.get(), 44, SEEK_SET), 0);
      }
      for (const sCRange& span : spans) job.spans.push_back(span);
      job.dataBytes = spans.size() == 1 ? 400 : 8;
      CapturedReport report;
      const StageResult failed = WriteSplicedWave(job, report);
      ASSERT_TRUE(failed.has_value());
      EXPECT_EQ(failed->message, kMsgWavReadFailed) << spans.size() << " spans";
      EXPECT_EQ(failed->fileName, job.inputName);
      if (shrunk) {
        EXPECT_EQ(failed->reason.code, ReadFailureError().code) << spans.size() << " spans";
      } else {
        // The reason is the system's own: a stream opened for appending refuses reads.
        EXPECT_NE(failed->reason.code, 0);
      }
      EXPECT_TRUE(report.lines.empty()) << "the stage prints nothing";
      EXPECT_FALSE(PathExists(dir / "in_kt.wav"));
      EXPECT_FALSE(job.input) << "the input is closed";
    }
  }
}

TEST(WriteSplicedWave, CopiesSpansLongerThanOnePiece) {
  // A rate that makes one second exactly one piece: the span needs three pieces, and the
  // audio ends 12 bytes into the third.
  sFixtureFormat f;
  f.sampleRate = static_cast<std::uint32_t>(kMaxCopyPieceBytes / 4);
  const std::size_t audioBytes = static_cast<std::size_t>(kMaxCopyPieceBytes * 2 + 12);
  const Bytes audio = CountingBytes(audioBytes);
  const sSpliceOutcome r = Splice(MakeWave(f, audio), {{0, 3}});
  ASSERT_EQ(r.code, 0);
  const Bytes expectedBody = audio + Bytes(static_cast<std::size_t>(kMaxCopyPieceBytes) - 12, '\0');
  EXPECT_TRUE(r.output ==
              ExpectedHeader(f, static_cast<std::uint32_t>(expectedBody.size())) + expectedBody);
}

TEST(WriteSplicedWave, RefusesAnOutputNoSizeFieldCanHold) {
  sFixtureFormat f;
  const Bytes wave = MakeWave(f, CountingBytes(400));
  // Past RIFF's 4 GiB the output is RF64 (chunks_interop_test.cpp); times whose product is
  // infinite are held at the 64-bit limit, which no size field holds.
  for (double end : {1e300, 1e305, std::numeric_limits<double>::infinity()}) {
    const sSpliceOutcome saturated = Splice(wave, {{0, end}});
    EXPECT_EQ(saturated.code, 1) << end;
    EXPECT_CONSOLE_EQ(LastMessage(saturated.printed), Line("出力ファイルが大きすぎます。")) << end;
    EXPECT_FALSE(saturated.outputExists) << end;
  }
}

namespace {

// Spans of whole frames of a 1024 Hz fixture of 4-byte frames, where every time is exact in
// binary.
struct sFrameSpan {
  std::int64_t from, to;
};

// The body straight from its definition: each span's bytes in list order, the input's byte
// where the position lies inside the audio and silence elsewhere.
Bytes BodyByDefinition(const Bytes& audio, const std::vector<sFrameSpan>& spans) {
  Bytes body;
  for (const sFrameSpan& span : spans) {
    for (std::int64_t at = span.from * 4; at < span.to * 4; ++at) {
      const bool inside = at >= 0 && at < static_cast<std::int64_t>(audio.size());
      body += inside ? audio[static_cast<std::size_t>(at)] : '\0';
    }
  }
  return body;
}

// Noise, so that a slice taken from a wrong place never matches by chance.
Bytes NoiseBytes(std::size_t count) {
  std::mt19937 random(7);
  Bytes bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// count spans one after another: each gap and length drawn in frames from the ranges, a step
// back by up to back frames one time in backEvery (never, for 0).
std::vector<sFrameSpan> RandomSpans(std::uint32_t seed, int count, int maxGap, int maxLength,
                                    int back, int backEvery, std::int64_t from) {
  std::mt19937 random(seed);
  std::vector<sFrameSpan> spans;
  std::int64_t at = from;
  for (int i = 0; i < count; ++i) {
    at += static_cast<std::int64_t>(random() % static_cast<unsigned>(maxGap + 1));
    if (backEvery > 0 && random() % static_cast<unsigned>(backEvery) == 0) {
      at -= static_cast<std::int64_t>(random() % static_cast<unsigned>(back + 1));
    }
    const std::int64_t length =
        1 + static_cast<std::int64_t>(random() % static_cast<unsigned>(maxLength));
    spans.push_back({at, at + length});
    at += length;
  }
  return spans;
}

std::vector<sFrameSpan> Joined(std::vector<sFrameSpan> first, const std::vector<sFrameSpan>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The spans of pattern, over and over until there are count of them.
std::vector<sFrameSpan> Repeated(const std::vector<sFrameSpan>& pattern, std::size_t count) {
  std::vector<sFrameSpan> spans;
  while (spans.size() < count) spans.push_back(pattern[spans.size() % pattern.size()]);
  return spans;
}

// count spans of length frames, each step frames before the one before it.
std::vector<sFrameSpan> Backwards(std::int64_t from, int count, std::int64_t length,
                                  std::int64_t step) {
  std::vector<sFrameSpan> spans;
  for (int i = 0; i < count; ++i) spans.push_back({from - i * step, from - i * step + length});
  return spans;
}

}  // namespace

// Nearby small spans share one read and take their bytes from it; the output must hold exactly
// what reading each span on its own gives, whatever the sizes, gaps and order.
TEST(WriteSplicedWave, SpansSharingAReadGetTheirOwnBytes) {
  sFixtureFormat f;
  f.sampleRate = 1024;
  f.byteRate = 4096;
  const Bytes audio = NoiseBytes(3 << 20);
  const std::int64_t audioFrames = static_cast<std::int64_t>(audio.size() / 4);
  struct {
    const char* shows;
    std::vector<sFrameSpan> spans;
  } cases[] = {
      {"in order, 1-10 frames long and 0-10 apart, past one output piece",
       RandomSpans(1, 70000, 10, 10, 0, 0, 0)},
      {"lengths past the shared read's limit, gaps past the sharing distance",
       RandomSpans(2, 3000, 1500, 5000, 0, 0, 0)},
      {"steps back into bytes already read, repeats and overlaps",
       RandomSpans(3, 20000, 20, 30, 60, 3, 100)},
      {"before the audio's start and past its end",
       Joined(RandomSpans(4, 400, 3, 8, 0, 0, -600),
              RandomSpans(5, 400, 3, 8, 0, 0, audioFrames - 700))},
      {"one short span over and over, past one output piece", Repeated({{1024, 1034}}, 30000)},
      {"two places in turn, further apart than a shared read",
       Repeated({{100, 200}, {300000, 300050}, {150, 160}}, 9000)},
      {"spans a few frames long, each a little before the last", Backwards(200000, 5000, 7, 3)},
      {"spans of a shared read's size apart, each crossing output pieces",
       RandomSpans(6, 2000, 4000, 4000, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    std::vector<sCRange> spans;
    for (const sFrameSpan& span : c.spans) {
      spans.push_back({static_cast<double>(span.from) / 1024, static_cast<double>(span.to) / 1024});
    }
    const Bytes body = BodyByDefinition(audio, c.spans);
    const sSpliceOutcome r = Splice(MakeWave(f, audio), spans);
    EXPECT_EQ(r.code, 0) << c.shows;
    ASSERT_EQ(r.output.size(), 44 + body.size()) << c.shows;
    EXPECT_TRUE(r.output == ExpectedHeader(f, static_cast<std::uint32_t>(body.size())) + body)
        << c.shows;
  }
}

// Into a pipe the echo goes out in large blocks; past one block its lines, and the message
// after them, still come in order, whether the output is then written or cannot be made.
TEST(WriteSplicedWave, TheEchoOfALongListComesBeforeTheLastMessage) {
  const sFixtureFormat f;
  std::vector<sCRange> spans;
  Bytes echo;
  for (int i = 0; i < 4000; ++i) {
    const sCRange span = {i * 0.001, i * 0.001 + 0.0137};
    spans.push_back(span);
    char lines[64];
    std::snprintf(lines, sizeof lines, "cFrom = %g\ncTo = %g\n", span.cFrom, span.cTo);
    echo += lines;
  }
  ASSERT_GT(echo.size(), 64u << 10);
  const sSpliceOutcome written = Splice(MakeWave(f, CountingBytes(2000)), spans);
  EXPECT_EQ(written.code, 0);
  EXPECT_CONSOLE_EQ(written.printed, echo + kFinished + PromptLine());

  TempDir dir;
  WriteFileBytes(dir / "in.wav", MakeWave(f, CountingBytes(2000)));
  WriteFileBytes(dir / "in.ktl", CutListFor(spans));
  MakeDirectory(dir / "in_kt.wav");
  const sRunResult refused = RunKutsel(dir, "in.wav");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_CONSOLE_EQ(refused.out, echo + Line("出力ファイルが開けませんでした。") + PromptLine());
}

TEST(CheckOutputNames, RefusesAnOutputThatIsTheInputOrAnotherOutputOfTheRun) {
  // A run that writes several files (a split and its manifest) hands every name to the check:
  // two names of one file would have the second rename replace the first's new file.
  TempDir dir;
  WriteFileBytes(dir / "in.wav", "input");
  WriteFileBytes(dir / "a.wav", "a");
  WriteFileBytes(dir / "c.wav", "c");
  std::filesystem::create_hard_link(std::filesystem::u8path(dir / "a.wav"),
                                    std::filesystem::u8path(dir / "b.wav"));
  std::filesystem::create_hard_link(std::filesystem::u8path(dir / "in.wav"),
                                    std::filesystem::u8path(dir / "in2.wav"));
  sSpliceJob job;
  job.inputName = dir / "in.wav";
  sSystemError error;
  job.input = OpenRegularFileForReading(job.inputName, error);
  ASSERT_TRUE(job.input && IdentityOfOpenFile(job.input.get(), job.inputIdentity, error));
  struct {
    std::vector<std::string> outputs;
    std::string refused;  // the name refused, empty for none
    std::string detail;
  } cases[] = {
      {{dir / "a.wav", dir / "c.wav", dir / "new.wav"}, "", ""},
      {{dir / "a.wav", dir / "c.wav", dir / "b.wav"}, dir / "b.wav",
       "ほかの出力ファイル「" + TextFromFileName(dir / "a.wav") + "」と同じファイルです"},
      {{dir / "c.wav", dir / "in2.wav"}, dir / "in2.wav",
       "入力のwavファイル「" + TextFromFileName(dir / "in.wav") + "」と同じファイルです"},
  };
  for (const auto& c : cases) {
    const StageResult checked = CheckOutputNames(job, c.outputs);
    ASSERT_EQ(checked.has_value(), !c.refused.empty()) << c.refused;
    if (!checked) continue;
    EXPECT_EQ(checked->message, kMsgOutputOpenFailed);
    EXPECT_EQ(checked->fileName, c.refused);
    EXPECT_EQ(checked->detail, c.detail);
  }
}
