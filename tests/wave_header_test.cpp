#include "splice/wave_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "splice/header_notes.h"
#include "splice/messages.h"
#include "splice/saturating.h"
#include "test_support.h"

namespace {

struct sReadOutcome {
  StageResult ended;  // the message the run would end with, or none
  bool ok = false;
  Bytes printed;
  sWaveFormat format;
  sHeaderLayout layout;
  Bytes audio;  // the bytes the layout points at
};

// Runs the reader on the bytes, capturing what it prints.
sReadOutcome ReadHeaderOf(const Bytes& bytes, bool skipChunks = false) {
  MemoryBytes input(bytes);
  sReadOutcome outcome;
  sHeaderOptions options;
  options.skipChunks = skipChunks;
  testing::internal::CaptureStdout();
  outcome.ended = ReadWaveHeader(input, options, outcome.format, outcome.layout);
  outcome.ok = !outcome.ended;
  outcome.printed = testing::internal::GetCapturedStdout();
  if (outcome.ok) {
    outcome.audio = bytes.substr(static_cast<std::size_t>(outcome.layout.dataStart),
                                 static_cast<std::size_t>(outcome.layout.audioBytes));
  }
  return outcome;
}

// A format chunk that claims fmtSize bytes whatever it holds.
sFixtureFormat WithFmtSize(std::uint32_t fmtSize) {
  sFixtureFormat f;
  f.fmtSize = fmtSize;
  return f;
}

// One chunk: its id, the body's size and the body, and the pad byte after an odd size.
Bytes Chunk(const Bytes& id, const Bytes& body) {
  return id + Le32(static_cast<std::uint32_t>(body.size())) + body +
         (body.size() % 2 ? Bytes(1, '\0') : "");
}

// A chunk whose header claims size whatever follows it.
Bytes ChunkClaiming(const Bytes& id, std::uint32_t size, const Bytes& body) {
  return id + Le32(size) + body;
}

// The fixture's format chunk, header included, as MakeWave writes it.
Bytes FormatChunkOf(const sFixtureFormat& f) { return MakeWave(f, "").substr(12, 8 + f.fmtSize); }

// "RIFF" (or the form given) with the RIFF size of the chunks, "WAVE", the chunks.
Bytes Riff(const Bytes& chunks, const Bytes& form = "RIFF") {
  return form + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

Bytes Le64(std::uint64_t value) {
  return Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}

// A ds64 chunk: RIFF size, data size, sample count, and the table of (id, size) entries.
Bytes Ds64(std::uint64_t riffSize, std::uint64_t dataSize,
           const std::vector<std::pair<Bytes, std::uint64_t>>& table = {}) {
  Bytes body =
      Le64(riffSize) + Le64(dataSize) + Le64(0) + Le32(static_cast<std::uint32_t>(table.size()));
  for (const auto& entry : table) body += entry.first + Le64(entry.second);
  return Chunk("ds64", body);
}

// An RF64 file (or BW64): "RF64" 0xFFFFFFFF "WAVE", the ds64 chunk and the rest.
Bytes Wide(const Bytes& form, const Bytes& ds64, const Bytes& chunks) {
  return form + Le32(0xFFFFFFFFu) + "WAVE" + ds64 + chunks;
}

const sFixtureFormat kPcm;
const Bytes kFmt = FormatChunkOf(kPcm);
const Bytes kAudio = CountingBytes(40);
const Bytes kData = Chunk("data", kAudio);

std::vector<Bytes> IdsOf(const std::vector<sChunkSeen>& chunks) {
  std::vector<Bytes> ids;
  for (const sChunkSeen& chunk : chunks) ids.push_back(chunk.id);
  return ids;
}

}  // namespace

TEST(ReadWaveHeader, AcceptsFormatChunksItCopiesVerbatim) {
  sFixtureFormat floatFormat;
  floatFormat.formatTag = 3;
  floatFormat.bitsPerSample = 32;
  floatFormat.blockAlign = 8;
  const sFixtureFormat extensible =
      WithExtra(0xFFFE, Bytes("\x16\x00\x18\x00", 4) + Bytes(20, 'x'));
  struct {
    const char* shows;
    sFixtureFormat format;
  } cases[] = {
      {"canonical 16-byte format", sFixtureFormat{}},
      {"18-byte format with two extra bytes", WithExtra(1, Bytes("\x01\xFF", 2))},
      {"odd format size, no pad byte", WithExtra(1, Bytes("\x07", 1))},
      {"float format tag", floatFormat},
      {"extensible format tag", extensible},
  };
  for (const auto& c : cases) {
    const Bytes wave = MakeWave(c.format, "abcd");
    const sReadOutcome r = ReadHeaderOf(wave);
    ASSERT_TRUE(r.ok) << c.shows;
    EXPECT_CONSOLE_EQ(r.printed, "") << c.shows;
    EXPECT_EQ(r.layout.dataStart, 28 + static_cast<long>(c.format.fmtSize)) << c.shows;
    EXPECT_EQ(r.audio, "abcd") << c.shows;
    EXPECT_EQ(r.format.fmtSize, static_cast<std::int32_t>(c.format.fmtSize)) << c.shows;
    EXPECT_EQ(r.format.formatTag, c.format.formatTag) << c.shows;
    EXPECT_EQ(r.format.channels, c.format.channels) << c.shows;
    EXPECT_EQ(r.format.sampleRate, static_cast<std::int32_t>(c.format.sampleRate)) << c.shows;
    EXPECT_EQ(r.format.byteRate, c.format.byteRate) << c.shows;
    EXPECT_EQ(r.format.blockAlign, c.format.blockAlign) << c.shows;
    EXPECT_EQ(r.format.bitsPerSample, c.format.bitsPerSample) << c.shows;
    EXPECT_EQ(Bytes(r.format.extra.begin(), r.format.extra.end()), c.format.extra) << c.shows;
    EXPECT_EQ(r.format.declaredDataSize, 4u) << c.shows;

    // The option reads a plain file exactly as the plain form does, without walking it.
    const sReadOutcome skipping = ReadHeaderOf(wave, true);
    ASSERT_TRUE(skipping.ok) << c.shows;
    EXPECT_FALSE(skipping.layout.walked) << c.shows;
    EXPECT_EQ(skipping.layout.dataStart, r.layout.dataStart) << c.shows;
    EXPECT_EQ(skipping.layout.audioBytes, r.layout.audioBytes) << c.shows;
    EXPECT_EQ(skipping.format.extra, r.format.extra) << c.shows;
    EXPECT_EQ(skipping.format.declaredDataSize, r.format.declaredDataSize) << c.shows;
  }
}

TEST(ReadWaveHeader, DecodesSignedFieldsFromTheirBytes) {
  sFixtureFormat f;
  f.blockAlign = 0xFFFC;
  f.sampleRate = 0x80000000u;
  const sReadOutcome r = ReadHeaderOf(MakeWave(f, ""));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.format.blockAlign, -4);
  EXPECT_EQ(r.format.sampleRate, INT32_MIN);
}

TEST(ReadWaveHeader, BadTagsAndSizesGiveTheirMessage) {
  const Bytes good = MakeWave(sFixtureFormat{}, "abcd");
  auto replaced = [&](std::size_t at, const char* tag) { return Bytes(good).replace(at, 4, tag); };
  const Bytes list = "LIST" + Le32(4) + "INFO";
  Bytes listBeforeData = good;
  listBeforeData.insert(36, list);
  struct {
    const char* shows;
    Bytes bytes;
    eMessage message;
  } cases[] = {
      {"RIFX instead of RIFF", replaced(0, "RIFX"), kMsgFormatErrorRiff},
      {"lower-case riff", replaced(0, "riff"), kMsgFormatErrorRiff},
      {"WAVX instead of WAVE", replaced(8, "WAVX"), kMsgFormatErrorWave},
      {"fmt without its space", replaced(12, "fmt\0"), kMsgFormatErrorFmt},
      {"upper-case FMT", replaced(12, "FMT "), kMsgFormatErrorFmt},
      {"LIST chunk before data", listBeforeData, kMsgFormatErrorData},
      {"DATA in upper case", replaced(36, "DATA"), kMsgFormatErrorData},
      {"fmtSize 12 leaves no room for the fields", MakeWave(WithFmtSize(12), ""),
       kMsgFormatErrorFmt},
      {"fmtSize 0xFFFFFFFF is negative", MakeWave(WithFmtSize(0xFFFFFFFFu), ""),
       kMsgFormatErrorFmt},
      {"fmtSize of 2 GiB is no format chunk", MakeWave(WithFmtSize(0x7FFFFFFFu), Bytes(56, 'a')),
       kMsgFormatErrorFmt},
      {"fmtSize one past 1 MiB", MakeWave(WithFmtSize((1u << 20) + 1), Bytes(56, 'a')),
       kMsgFormatErrorFmt},
      {"fmtSize of 1 MiB in a short file", MakeWave(WithFmtSize(1u << 20), Bytes(56, 'a')),
       kMsgFormatErrorData},
      {"format chunk running past the end of the file", MakeWave(WithFmtSize(33), "12345678"),
       kMsgFormatErrorData},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(c.bytes);
    EXPECT_EQ(r.ended, c.message) << c.shows;
    EXPECT_CONSOLE_EQ(r.printed, "") << c.shows;
  }
}

TEST(ReadWaveHeader, AFileEndingInsideTheHeaderFailsTheCheckItCannotComplete) {
  const Bytes header = MakeWave(WithExtra(1, "xy"), "");
  ASSERT_EQ(header.size(), 46u);
  for (std::size_t length = 0; length < header.size(); ++length) {
    eMessage expected = kMsgFormatErrorData;  // anything after "fmt " up to the data size
    if (length < 4)
      expected = kMsgFormatErrorRiff;
    else if (length < 12)
      expected = kMsgFormatErrorWave;
    else if (length < 16)
      expected = kMsgFormatErrorFmt;
    EXPECT_EQ(ReadHeaderOf(header.substr(0, length)).ended, expected)
        << "cut after " << length << " bytes";
    // A walk finds no format chunk in a chunk header that the file cuts short.
    if (length >= 16 && length < 20) expected = kMsgFormatErrorFmt;
    EXPECT_EQ(ReadHeaderOf(header.substr(0, length), true).ended, expected)
        << "cut after " << length << " bytes, skipping chunks";
  }
}

namespace {

// Reads the header of bytes whose every read fails from failAt on, as a bad disk fails.
StageResult ReadFailingAt(const Bytes& bytes, std::int64_t failAt, bool skipChunks) {
  MemoryBytes input(bytes, failAt);
  sWaveFormat format;
  sHeaderLayout layout;
  sHeaderOptions options;
  options.skipChunks = skipChunks;
  return ReadWaveHeader(input, options, format, layout);
}

// The read failure, with the reason the failing read gave (the job adds the file's name);
// a format error, or none, has no system reason to give.
testing::AssertionResult EndsAsExpected(const StageResult& ended, const StageResult& expected) {
  if (!(ended == expected)) {
    return testing::AssertionFailure()
           << "ended with " << (ended ? static_cast<int>(ended->message) : -1);
  }
  const long reason = ended ? ended->reason.code : 0;
  const long expectedReason =
      expected && *expected == kMsgWavReadFailed ? ReadFailureError().code : 0;
  if (reason != expectedReason) return testing::AssertionFailure() << "reason " << reason;
  if (ended && !ended->fileName.empty()) return testing::AssertionFailure() << "a file name";
  return testing::AssertionSuccess();
}

}  // namespace

TEST(ReadWaveHeader, AReadErrorInsideTheHeaderIsAReadFailureWithItsReason) {
  // fmt at 12 with two extra bytes at 36, data at 38.
  const Bytes wave = MakeWave(WithExtra(1, "xy"), Bytes(1000, 'a'));
  for (std::int64_t failAt : {0, 3, 4, 13, 16, 20, 30, 36, 37, 38, 42, 45}) {
    // The file is long enough for every field, so only the read error can stop the reader.
    for (bool skipChunks : {false, true}) {
      EXPECT_TRUE(EndsAsExpected(ReadFailingAt(wave, failAt, skipChunks), kMsgWavReadFailed))
          << "fails at " << failAt << ", skip " << skipChunks;
    }
  }
  EXPECT_TRUE(EndsAsExpected(ReadFailingAt(wave, 46, false), std::nullopt)) << "in the audio";
}

TEST(ReadWaveHeader, ReadErrorsWhileWalkingAreReadFailuresOnlyWithTheOption) {
  // fmt at 12, LIST at 36, data at 48: the plain form stops at the LIST chunk, which the walk
  // passes over to the data chunk's header.
  const Bytes ffmpeg = Riff(kFmt + Chunk("LIST", "INFO") + kData);
  // bext at 12, fmt at 28 with its fields at 36, data at 52.
  const Bytes recorder = Riff(Chunk("bext", "12345678") + kFmt + kData);
  // ds64 at 12 with its table entry at 48, fmt at 60, data at 84.
  const Bytes rf64 = Wide("RF64", Ds64(0, kAudio.size(), {{"JUNK", 0}}), kFmt + kData);
  struct {
    const char* shows;
    const Bytes& bytes;
    std::int64_t failAt;
    StageResult plain, skipping;
  } cases[] = {
      {"a LIST header the plain form reads too", ffmpeg, 38, kMsgWavReadFailed, kMsgWavReadFailed},
      {"the data header only the walk reaches", ffmpeg, 44, kMsgFormatErrorData, kMsgWavReadFailed},
      {"in the audio: the header reads", ffmpeg, 56, kMsgFormatErrorData, std::nullopt},
      {"a skipped chunk's header", recorder, 16, kMsgFormatErrorFmt, kMsgWavReadFailed},
      {"the walked format chunk's fields", recorder, 40, kMsgFormatErrorFmt, kMsgWavReadFailed},
      {"the data header after them", recorder, 54, kMsgFormatErrorFmt, kMsgWavReadFailed},
      {"the form header of RF64", rf64, 2, kMsgWavReadFailed, kMsgWavReadFailed},
      {"the ds64 chunk", rf64, 20, kMsgFormatErrorRiff, kMsgWavReadFailed},
      {"the ds64 table", rf64, 50, kMsgFormatErrorRiff, kMsgWavReadFailed},
      {"RF64's data header", rf64, 86, kMsgFormatErrorRiff, kMsgWavReadFailed},
  };
  for (const auto& c : cases) {
    for (bool skipChunks : {false, true}) {
      EXPECT_TRUE(EndsAsExpected(ReadFailingAt(c.bytes, c.failAt, skipChunks),
                                 skipChunks ? c.skipping : c.plain))
          << c.shows << ": fails at " << c.failAt << ", skip " << skipChunks;
    }
  }
}

TEST(ReadWaveHeader, WhatFollowsTheAudioIsKeptAndChangesNothing) {
  const Bytes head = kFmt + Chunk("LIST", "INFO");
  const Bytes trailing = Chunk("cue ", Le32(0)) + Chunk("LIST", "INFOadtl") + Chunk("id3 ", "t");
  const std::vector<Bytes> trailingIds = {"cue ", "LIST", "id3 "};
  const Bytes truncated = ChunkClaiming("LIST", 1000, "INFO");
  struct {
    const char* shows;
    Bytes bytes;
    std::int64_t failAt;  // reads fail from here on
    std::vector<Bytes> after;
    Bytes audio = kAudio;
  } cases[] = {
      {"chunks after the data chunk", Riff(head + kData + trailing), kMaxBytes, trailingIds},
      {"a read error after the audio",
       Riff(head + kData + trailing),
       static_cast<std::int64_t>(Riff(head + kData).size()) + 14,
       {"cue "}},
      {"a chunk the file cuts short", Riff(head + kData + truncated), kMaxBytes, {"LIST"}},
      {"a chunk header the file cuts short", Riff(head + kData + "LIS"), kMaxBytes, {}},
      {"a data size of 0 runs to the end",
       Riff(head + "data" + Le32(0) + kAudio + trailing),
       kMaxBytes,
       {},
       kAudio + trailing},
      {"so does 0xFFFFFFFF",
       Riff(head + "data" + Le32(0xFFFFFFFFu) + kAudio + trailing),
       kMaxBytes,
       {},
       kAudio + trailing},
      {"and a size the file cannot hold",
       Riff(head + "data" + Le32(static_cast<std::uint32_t>(kAudio.size() + trailing.size() + 1)) +
            kAudio + trailing),
       kMaxBytes,
       {},
       kAudio + trailing},
      {"an odd data chunk's pad byte", Riff(head + Chunk("data", "abc") + trailing), kMaxBytes,
       trailingIds, "abc"},
      {"RF64 data by its ds64 size",
       Wide("RF64", Ds64(0, kAudio.size()), head + "data" + Le32(0xFFFFFFFFu) + kAudio + trailing),
       kMaxBytes, trailingIds},
      {"the RIFF size ends the list before them", Riff(head + kData) + trailing, kMaxBytes, {}},
  };
  for (const auto& c : cases) {
    MemoryBytes input(c.bytes, c.failAt);
    sReadOutcome r;
    sHeaderOptions options;
    options.skipChunks = true;
    r.ended = ReadWaveHeader(input, options, r.format, r.layout);
    ASSERT_EQ(r.ended, std::nullopt) << c.shows;
    EXPECT_EQ(c.bytes.substr(static_cast<std::size_t>(r.layout.dataStart),
                             static_cast<std::size_t>(r.layout.audioBytes)),
              c.audio)
        << c.shows;
    EXPECT_EQ(IdsOf(r.layout.afterAudio), c.after) << c.shows;
    EXPECT_EQ(r.layout.afterAudioCount, static_cast<std::int64_t>(c.after.size())) << c.shows;
    // The listing is what was passed over before the audio, as for the file without the rest.
    EXPECT_EQ(IdsOf(r.layout.skipped), std::vector<Bytes>{"LIST"}) << c.shows;
    const std::vector<std::string> listing = HeaderListingLines(r.layout);
    EXPECT_EQ(listing.size(), c.bytes.compare(0, 4, "RF64") == 0 ? 3u : 2u) << c.shows;
    EXPECT_EQ(listing.back(), "音声：位置 " + std::to_string(r.layout.dataStart) + "から " +
                                  std::to_string(c.audio.size()) + "バイト")
        << c.shows;
  }
}

namespace {

// Notes every chunk the walk hands over with the first bytes of its body, and stops the walk at
// the chunk named stopAt.
class BodyCollector : public ChunkVisitor {
 public:
  BodyCollector(ByteSource& input, std::size_t maxBytes, Bytes stopAt = "")
      : input_(input), maxBytes_(maxBytes), stopAt_(std::move(stopAt)) {}

  eWalkOn Visit(const sChunkSeen& chunk) override {
    std::vector<unsigned char> body;
    bodyFailure = ReadChunkBody(input_, chunk, maxBytes_, body);
    seen.push_back(chunk.id + "@" + std::to_string(chunk.offset) + "+" +
                   std::to_string(chunk.size) + ":" + Bytes(body.begin(), body.end()));
    return chunk.id == stopAt_ ? eWalkOn::kStop : eWalkOn::kNextChunk;
  }

  std::vector<Bytes> seen;
  StageResult bodyFailure;

 private:
  ByteSource& input_;
  std::size_t maxBytes_;
  Bytes stopAt_;
};

}  // namespace

TEST(WalkChunkList, HandsEveryChunkOverWithItsBodyOnRequestBounded) {
  const Bytes wave = Riff(Chunk("bext", "0123456789") + kFmt + kData + Chunk("LIST", "INFOabcdef") +
                          ChunkClaiming("big ", 0xFFFFFF00u, "xyz"));
  const std::vector<Bytes> all = {
      "bext@12+10:012345",
      "fmt @30+16:" + kFmt.substr(8, 6),
      "data@54+40:" + kAudio.substr(0, 6),
      "LIST@102+10:INFOab",
      "big @120+4294967040:xyz",  // the bytes the file holds, whatever the size says
  };
  MemoryBytes input(wave);
  std::string form;
  BodyCollector every(input, 6);
  EXPECT_EQ(WalkChunkList(input, every, form), std::nullopt);
  EXPECT_EQ(every.seen, all);
  EXPECT_EQ(form, "RIFF");

  BodyCollector toTheAudio(input, 6, "data");
  EXPECT_EQ(WalkChunkList(input, toTheAudio, form), std::nullopt);
  EXPECT_EQ(toTheAudio.seen, std::vector<Bytes>(all.begin(), all.begin() + 3));

  // A body read that fails says why; the walk's own read of the next header fails after it.
  MemoryBytes failing(wave, 112);
  BodyCollector failed(failing, 100);
  const StageResult walked = WalkChunkList(failing, failed, form);
  EXPECT_TRUE(EndsAsExpected(failed.bodyFailure, kMsgWavReadFailed));
  EXPECT_TRUE(EndsAsExpected(walked, kMsgWavReadFailed));
  EXPECT_EQ(failed.seen.back(), "LIST@102+10:");
}

TEST(ReadWaveHeader, WithTheOptionOtherWritersChunksArePassedOver) {
  const Bytes trailing = Chunk("LIST", "INFOtail");
  const Bytes ds64Audio = Wide("RF64", Ds64(0, kAudio.size()), kFmt + Chunk("LIST", "INFO")) +
                          "data" + Le32(0xFFFFFFFFu) + kAudio + trailing;
  const Bytes oddFmt = FormatChunkOf(WithExtra(1, "\x07"));
  struct {
    const char* shows;
    Bytes bytes;
    std::vector<Bytes> skipped;
    eRefusalCause cause;  // what the plain form met
    eMessage plainMessage;
    Bytes audio = kAudio;
  } cases[] = {
      {"LIST between fmt and data, as ffmpeg writes",
       Riff(kFmt + Chunk("LIST", "INFOabcd") + kData),
       {"LIST"},
       eRefusalCause::kChunkBeforeData,
       kMsgFormatErrorData},
      {"fact and PEAK, as libsndfile writes float",
       Riff(kFmt + Chunk("fact", Le32(10)) + Chunk("PEAK", Bytes(16, 'p')) + kData),
       {"fact", "PEAK"},
       eRefusalCause::kChunkBeforeData,
       kMsgFormatErrorData},
      {"bext and iXML before fmt, as recorders write",
       Riff(Chunk("bext", Bytes(602, 'b')) + Chunk("iXML", "<x/>") + kFmt + kData),
       {"bext", "iXML"},
       eRefusalCause::kChunkBeforeFormat,
       kMsgFormatErrorFmt},
      {"odd-sized chunks keep their pad bytes",
       Riff(Chunk("JUNK", "abc") + kFmt + Chunk("cue ", "c") + Chunk("zzzz", "12345") + kData),
       {"JUNK", "cue ", "zzzz"},
       eRefusalCause::kChunkBeforeFormat,
       kMsgFormatErrorFmt},
      {"every kind of chunk at once",
       Riff(Chunk("JUNK", Bytes(28, '\0')) + Chunk("bext", "b") + kFmt + Chunk("iXML", "x") +
            Chunk("LIST", "INFO") + Chunk("fact", Le32(1)) + Chunk("PEAK", "pk") +
            Chunk("cue ", Le32(0)) + Chunk("smpl", "s") + Chunk("acid", "a") +
            Chunk("\x01\x02\x03\x04", "?") + kData),
       {"JUNK", "bext", "iXML", "LIST", "fact", "PEAK", "cue ", "smpl", "acid", "\x01\x02\x03\x04"},
       eRefusalCause::kChunkBeforeFormat,
       kMsgFormatErrorFmt},
      {"an odd format chunk with its pad byte",
       Riff(oddFmt + Bytes(1, '\0') + kData),
       {},
       eRefusalCause::kPadAfterFormat,
       kMsgFormatErrorData},
      {"two format chunks: the first counts",
       Riff(kFmt + FormatChunkOf(WithExtra(3, "zz")) + kData),
       {"fmt "},
       eRefusalCause::kChunkBeforeData,
       kMsgFormatErrorData},
      {"a chunk after the audio is not audio",
       Riff(kFmt + Chunk("LIST", "") + kData + trailing),
       {"LIST"},
       eRefusalCause::kChunkBeforeData,
       kMsgFormatErrorData},
      {"a data size of 0 runs to the end, chunks after it too",
       Riff(kFmt + Chunk("LIST", "") + "data" + Le32(0) + kAudio + trailing),
       {"LIST"},
       eRefusalCause::kChunkBeforeData,
       kMsgFormatErrorData,
       kAudio + trailing},
      {"a streamed RIFF size of 0xFFFFFFFF",
       "RIFF" + Le32(0xFFFFFFFFu) + "WAVE" + kFmt + Chunk("LIST", "") + kData,
       {"LIST"},
       eRefusalCause::kChunkBeforeData,
       kMsgFormatErrorData},
      {"RF64: the data size from ds64",
       ds64Audio,
       {"LIST"},
       eRefusalCause::kWideForm,
       kMsgFormatErrorRiff},
      {"BW64 reads as RF64",
       Bytes(ds64Audio).replace(0, 4, "BW64"),
       {"LIST"},
       eRefusalCause::kWideForm,
       kMsgFormatErrorRiff},
      {"RF64 with a small data size of its own",
       Wide("RF64", Ds64(0, 0xFFFFFFFFFull), kFmt + kData + trailing),
       {},
       eRefusalCause::kWideForm,
       kMsgFormatErrorRiff},
      {"RF64 sizes past the file: the audio runs to the end",
       Wide("RF64", Ds64(1ull << 40, 1ull << 40), kFmt) + "data" + Le32(0xFFFFFFFFu) + kAudio,
       {},
       eRefusalCause::kWideForm,
       kMsgFormatErrorRiff},
      {"RF64 table gives a skipped chunk its 64-bit size",
       Wide("RF64", Ds64(0, kAudio.size(), {{"JUNK", 6}}),
            kFmt + ChunkClaiming("JUNK", 0xFFFFFFFFu, "123456")) +
           "data" + Le32(0xFFFFFFFFu) + kAudio,
       {"JUNK"},
       eRefusalCause::kWideForm,
       kMsgFormatErrorRiff},
      {"RF64 table longer than its chunk is read as far as the chunk goes",
       Wide("RF64", Chunk("ds64", Le64(0) + Le64(kAudio.size()) + Le64(0) + Le32(0xFFFFFFFFu)),
            kFmt) +
           "data" + Le32(0xFFFFFFFFu) + kAudio,
       {},
       eRefusalCause::kWideForm,
       kMsgFormatErrorRiff},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(c.bytes, true);
    ASSERT_TRUE(r.ok) << c.shows << ": " << (r.ended ? static_cast<int>(r.ended->message) : -1);
    EXPECT_TRUE(r.layout.walked) << c.shows;
    EXPECT_EQ(r.audio, c.audio) << c.shows;
    EXPECT_EQ(IdsOf(r.layout.skipped), c.skipped) << c.shows;
    EXPECT_EQ(r.format.fmtSize, 16 + static_cast<int>(r.format.extra.size())) << c.shows;
    EXPECT_EQ(r.format.formatTag, 1) << c.shows;
    EXPECT_EQ(r.format.blockAlign, 4) << c.shows;

    // Without the option the plain form's refusal stands, with what it met.
    const sReadOutcome plain = ReadHeaderOf(c.bytes);
    EXPECT_EQ(plain.ended, c.plainMessage) << c.shows;
    EXPECT_EQ(plain.layout.refusal, c.cause) << c.shows;
    EXPECT_NE(RefusalHintText(plain.layout), "") << c.shows;
  }
}

TEST(ReadWaveHeader, HostileLayoutsAreRefusedWithTheMessageThatFits) {
  const Bytes ds64 = Ds64(0, kAudio.size());
  struct {
    const char* shows;
    Bytes bytes;
    eMessage message;  // with the option
  } cases[] = {
      {"a skipped chunk running past the end, before fmt",
       Riff(ChunkClaiming("JUNK", 1000, "short") + kFmt + kData), kMsgFormatErrorFmt},
      {"a skipped chunk running past the end, after fmt",
       Riff(kFmt + ChunkClaiming("LIST", 1000, "short") + kData), kMsgFormatErrorData},
      {"a skipped chunk of 4 GiB - 2", Riff(kFmt + ChunkClaiming("LIST", 0xFFFFFFFEu, "") + kData),
       kMsgFormatErrorData},
      {"data before fmt", Riff(Chunk("LIST", "") + kData + kFmt), kMsgFormatErrorFmt},
      {"no data at all", Riff(kFmt + Chunk("LIST", "INFO") + Chunk("JUNK", "")),
       kMsgFormatErrorData},
      {"no format chunk at all", Riff(Chunk("LIST", "INFO") + Chunk("JUNK", "")),
       kMsgFormatErrorFmt},
      {"the data chunk past the RIFF size",
       Riff(kFmt + Chunk("LIST", "")).replace(4, 4, Le32(4 + 24)) + kData, kMsgFormatErrorData},
      {"a format chunk under 16 bytes",
       Riff(Chunk("JUNK", "") + ChunkClaiming("fmt ", 12, "") + kData), kMsgFormatErrorFmt},
      {"a format chunk running past the end",
       Riff(Chunk("JUNK", "") + ChunkClaiming("fmt ", 900, Bytes(20, 'f'))), kMsgFormatErrorData},
      {"RIFX", Riff(kFmt + Chunk("LIST", "") + kData, "RIFX"), kMsgFormatErrorRiff},
      {"WAVX", Riff(Chunk("LIST", "") + kFmt + kData).replace(8, 4, "WAVX"), kMsgFormatErrorWave},
      {"RF64 without ds64", Wide("RF64", "", kFmt + kData), kMsgFormatErrorRiff},
      {"RF64 with ds64 smaller than its fields",
       Wide("RF64", Chunk("ds64", Le64(0) + Le64(40) + Le64(0)), kFmt + kData),
       kMsgFormatErrorRiff},
      {"RF64 ending inside ds64", Wide("RF64", ds64, kFmt + kData).substr(0, 30),
       kMsgFormatErrorRiff},
      {"RF64 with no data", Wide("RF64", ds64, kFmt), kMsgFormatErrorData},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(c.bytes, true);
    EXPECT_EQ(r.ended, c.message) << c.shows;
    // Nothing a walk reads: no hint without the option.
    EXPECT_EQ(ReadHeaderOf(c.bytes).layout.refusal, eRefusalCause::kNone) << c.shows;
  }
}

namespace {

// A file of size bytes that is never held: the pieces where given, the 8 bytes of pattern over
// and over from patternFrom to patternTo, zeros elsewhere. Counts the reads and bytes asked for.
class SyntheticBytes : public ByteSource {
 public:
  SyntheticBytes(std::int64_t size, std::map<std::int64_t, Bytes> pieces, Bytes pattern = "",
                 std::int64_t patternFrom = 0, std::int64_t patternTo = 0)
      : size_(size),
        pieces_(std::move(pieces)),
        pattern_(std::move(pattern)),
        patternFrom_(patternFrom),
        patternTo_(patternTo) {}

  std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
    ++reads;
    const std::int64_t got = std::max<std::int64_t>(
        0, std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
    bytesRead += got;
    for (std::int64_t i = 0; i < got; ++i) bytes[i] = static_cast<unsigned char>(At(offset + i));
    return got;
  }
  std::int64_t Size() const override { return size_; }
  sSystemError LastError() const override { return {}; }

  std::int64_t reads = 0;
  std::int64_t bytesRead = 0;

 private:
  char At(std::int64_t offset) const {
    auto piece = pieces_.upper_bound(offset);
    if (piece != pieces_.begin()) {
      --piece;
      if (offset - piece->first < static_cast<std::int64_t>(piece->second.size())) {
        return piece->second[static_cast<std::size_t>(offset - piece->first)];
      }
    }
    if (offset >= patternFrom_ && offset < patternTo_) {
      return pattern_[static_cast<std::size_t>((offset - patternFrom_) % 8)];
    }
    return 0;
  }

  std::int64_t size_;
  std::map<std::int64_t, Bytes> pieces_;
  Bytes pattern_;
  std::int64_t patternFrom_, patternTo_;
};

}  // namespace

TEST(ReadWaveHeader, AChunkCostsOneHeaderReadWhateverItsSize) {
  // A million empty chunks before the format chunk, and a 1 GB chunk between it and the data.
  constexpr std::int64_t kChunks = 1000000;
  constexpr std::int64_t kListEnd = 12 + 8 * kChunks;
  constexpr std::int64_t kBig = 1000000000;
  const Bytes afterBig = kData;
  const std::int64_t dataAt = kListEnd + kFmt.size() + 8 + kBig;
  SyntheticBytes input(dataAt + static_cast<std::int64_t>(afterBig.size()),
                       {{0, "RIFF" + Le32(0) + "WAVE"},
                        {kListEnd, kFmt},
                        {kListEnd + kFmt.size(), "LIST" + Le32(kBig)},
                        {dataAt, afterBig}},
                       "JUNK" + Le32(0), 12, kListEnd);
  sWaveFormat format;
  sHeaderLayout layout;
  sHeaderOptions options;
  options.skipChunks = true;
  ASSERT_EQ(ReadWaveHeader(input, options, format, layout), std::nullopt);
  EXPECT_EQ(layout.dataStart, dataAt + 8);
  EXPECT_EQ(layout.audioBytes, static_cast<std::int64_t>(kAudio.size()));
  EXPECT_EQ(layout.skippedCount, kChunks + 1);
  EXPECT_EQ(layout.skipped.size(), kMaxListedChunks) << "only the first are kept";
  // The plain form's few reads, one header read a chunk, the format chunk's three reads.
  EXPECT_LE(input.reads, 2 * 10 + kChunks + 2 + 3);
  EXPECT_LE(input.bytesRead, 2 * 100 + 8 * (kChunks + 2) + 4 + 16);
}

TEST(ReadWaveHeader, AnEndlessChunkListEndsTheWalk) {
  // A gigabyte of empty chunks and never a format chunk: the walk gives up long before the end.
  constexpr std::int64_t kSize = std::int64_t{1} << 30;
  SyntheticBytes input(kSize, {{0, "RIFF" + Le32(0) + "WAVE"}}, "JUNK" + Le32(0), 12, kSize);
  sWaveFormat format;
  sHeaderLayout layout;
  sHeaderOptions options;
  options.skipChunks = true;
  EXPECT_EQ(ReadWaveHeader(input, options, format, layout), kMsgFormatErrorFmt);
  EXPECT_LT(input.reads, kSize / 8 / 10) << "a tenth of the chunks at most";
}

TEST(HeaderNotes, HintsAndListingLines) {
  const Bytes ffmpeg = Riff(kFmt + Chunk("LIST", Bytes(26, 'i')) + kData);
  const sReadOutcome refused = ReadHeaderOf(ffmpeg);
  EXPECT_EQ(RefusalHintText(refused.layout),
            "「LIST」チャンクがfmtとdataの間にあります。-s（--skip-chunks）で読み飛ばせます。");
  const sReadOutcome read = ReadHeaderOf(ffmpeg, true);
  EXPECT_EQ(HeaderListingLines(read.layout),
            (std::vector<std::string>{"読み飛ばし：「LIST」チャンク、位置 36、26バイト",
                                      "音声：位置 78から 40バイト"}));

  struct {
    const char* shows;
    Bytes bytes;
    std::string hint;
  } cases[] = {
      {"bext before fmt", Riff(Chunk("bext", "b") + kFmt + kData),
       "「bext」チャンクがfmtの前にあります。-s（--skip-chunks）で読み飛ばせます。"},
      {"RF64", Wide("RF64", Ds64(0, 0), kFmt + kData),
       "「RF64」形式のファイルです。-s（--skip-chunks）で読めます。"},
      {"BW64", Wide("BW64", Ds64(0, 0), kFmt + kData),
       "「BW64」形式のファイルです。-s（--skip-chunks）で読めます。"},
      {"pad byte", Riff(FormatChunkOf(WithExtra(1, "x")) + Bytes(1, '\0') + kData),
       "fmtチャンクの後にパディングの1バイトがあります。-s（--skip-chunks）で読めます。"},
      {"an id of control bytes shows as ?", Riff(kFmt + Chunk("\n\x1b[m", "") + kData),
       "「??[m」チャンクがfmtとdataの間にあります。-s（--skip-chunks）で読み飛ばせます。"},
      {"a plain file needs no hint", Riff(kFmt + kData), ""},
      {"nor does a file no walk reads", Riff(kFmt + Chunk("LIST", "")), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusalHintText(ReadHeaderOf(c.bytes).layout), c.hint) << c.shows;
  }

  Bytes manyChunks;
  for (int i = 0; i < 70; ++i) manyChunks += Chunk("JUNK", "");
  const sReadOutcome many = ReadHeaderOf(Wide("RF64", Ds64(0, 0), manyChunks + kFmt + kData), true);
  const std::vector<std::string> lines = HeaderListingLines(many.layout);
  ASSERT_EQ(lines.size(), 1 + kMaxListedChunks + 2);
  EXPECT_EQ(lines.front(), "形式：RF64");
  EXPECT_EQ(lines[1], "読み飛ばし：「JUNK」チャンク、位置 48、0バイト");
  EXPECT_EQ(lines[lines.size() - 2], "ほかに6個のチャンクを読み飛ばしました。");
  EXPECT_EQ(lines.back(), "音声：位置 " + std::to_string(48 + 70 * 8 + 24 + 8) + "から 40バイト");
}

namespace {

Bytes BytesOf(const sOutputHeader& header) {
  return Bytes(header.bytes.begin(), header.bytes.end());
}

// The RF64 header for these chunks between "WAVE" and "data", built by hand: "RF64" 0xFFFFFFFF
// "WAVE", ds64 with the sizes the whole header gives, the chunks, "data" 0xFFFFFFFF.
// Its RIFF size counts the pad byte after odd audio, which RF64, read by walking, has.
Bytes ExpectedRf64(const Bytes& chunks, std::int64_t dataBytes, std::uint64_t sampleCount) {
  const Bytes tail = chunks + "data" + Le32(0xFFFFFFFFu);
  const std::uint64_t headerBytes = 12 + 8 + 28 + tail.size();
  const std::uint64_t pad = static_cast<std::uint64_t>(dataBytes & 1);
  return "RF64" + Le32(0xFFFFFFFFu) + "WAVE" +
         Chunk("ds64", Le64(headerBytes - 8 + static_cast<std::uint64_t>(dataBytes) + pad) +
                           Le64(static_cast<std::uint64_t>(dataBytes)) + Le64(sampleCount) +
                           Le32(0)) +
         tail;
}

}  // namespace

TEST(BuildOutputHeader, ThePlainFormWhileTheSizesFitInRiff) {
  const sFixtureFormat extensible = WithExtra(0xFFFE, ExtensibleExtra(16, StandardSubFormat(1)));
  for (const sFixtureFormat& f :
       {kPcm, WithExtra(1, Bytes(2, '\x5C')), WithExtra(1, "\x07"), extensible}) {
    const sReadOutcome r = ReadHeaderOf(MakeWave(f, Bytes(12, 'a')));
    ASSERT_TRUE(r.ok);
    // The largest body whose RIFF size (everything after "RIFF" and its size) fits 32 bits.
    const std::int64_t largest = std::int64_t{0xFFFFFFFF} - 20 - f.fmtSize;
    for (std::int64_t dataBytes : {std::int64_t{0}, std::int64_t{48}, largest}) {
      const sOutputHeader header = BuildOutputHeader(r.format, dataBytes);
      EXPECT_EQ(BytesOf(header), ExpectedHeader(f, static_cast<std::uint32_t>(dataBytes)))
          << "fmtSize " << f.fmtSize << ", dataBytes " << dataBytes;
      EXPECT_EQ(header.Size(), 28 + f.fmtSize) << "fmtSize " << f.fmtSize;
      EXPECT_EQ(header.fileBytes, header.Size() + dataBytes) << "fmtSize " << f.fmtSize;
      EXPECT_TRUE(header.writable);
    }
    EXPECT_EQ(BytesOf(BuildOutputHeader(r.format, largest + 1)).substr(0, 4), "RF64")
        << "one byte more, fmtSize " << f.fmtSize;
  }
}

TEST(BuildOutputHeader, PastRiffTheOutputIsRf64) {
  sFixtureFormat adpcm = WithExtra(0x11, Le16(2) + Le16(505));
  adpcm.channels = 1;
  adpcm.blockAlign = 256;
  struct {
    const char* shows;
    sFixtureFormat format;
    std::int64_t dataBytes;
    std::uint64_t sampleCount;
  } cases[] = {
      {"one byte past RIFF", kPcm, 0xFFFFFFFFll - 35, (0xFFFFFFFFull - 35) / 4},
      {"5 GiB of 4-byte frames", kPcm, std::int64_t{5} << 30, (5ull << 30) / 4},
      {"odd format chunk gets its pad byte", WithExtra(1, "\x07"), std::int64_t{5} << 30,
       (5ull << 30) / 4},
      {"IMA ADPCM counts the samples its blocks decode to", adpcm, std::int64_t{256} << 25,
       505ull << 25},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(MakeWave(c.format, ""));
    ASSERT_TRUE(r.ok) << c.shows;
    const Bytes expected =
        ExpectedRf64(Chunk("fmt ", FormatChunkOf(c.format).substr(8)), c.dataBytes, c.sampleCount);
    const sOutputHeader header = BuildOutputHeader(r.format, c.dataBytes);
    EXPECT_EQ(BytesOf(header), expected) << c.shows;
    EXPECT_EQ(header.fileBytes, static_cast<std::int64_t>(expected.size()) + c.dataBytes)
        << c.shows;
    EXPECT_TRUE(header.writable) << c.shows;

    // The walk reads it back to the same format chunk.
    const sReadOutcome back = ReadHeaderOf(expected, true);
    ASSERT_TRUE(back.ok) << c.shows;
    EXPECT_EQ(back.layout.dataStart, static_cast<std::int64_t>(expected.size())) << c.shows;
    EXPECT_EQ(back.format.extra, r.format.extra) << c.shows;
  }
}

TEST(BuildOutputHeader, OnlyAnOutputNo64BitSizeHoldsIsTooLarge) {
  sWaveFormat pcm = ReadHeaderOf(MakeWave(kPcm, "")).format;
  const std::int64_t rf64HeaderBytes = 12 + 36 + 24 + 8;
  EXPECT_TRUE(BuildOutputHeader(pcm, kMaxBytes - rf64HeaderBytes - 1).writable);
  const sOutputHeader limit = BuildOutputHeader(pcm, kMaxBytes - rf64HeaderBytes);
  EXPECT_FALSE(limit.writable);
  EXPECT_EQ(limit.fileBytes, kMaxBytes);
  const sOutputHeader saturated = BuildOutputHeader(pcm, kMaxBytes);
  EXPECT_FALSE(saturated.writable) << "a saturated length stays too large";
  EXPECT_EQ(saturated.fileBytes, kMaxBytes);
  EXPECT_EQ(saturated.Size(), rf64HeaderBytes);
}

TEST(BuildOutputHeader, AChunkAppendedThroughTheHookMovesTheSizesWithIt) {
  const sWaveFormat pcm = ReadHeaderOf(MakeWave(kPcm, "")).format;
  const Bytes body = "INFOx";  // odd: a pad byte follows it
  int calls = 0;
  const AppendChunksHook appendList = [&](WaveHeaderBuilder& header) {
    ++calls;
    header.AppendChunk("LIST", reinterpret_cast<const unsigned char*>(body.data()), body.size());
  };
  const Bytes list = Chunk("LIST", body);
  ASSERT_EQ(list.size(), 14u);

  const sOutputHeader plain = BuildOutputHeader(pcm, 48, appendList);
  EXPECT_EQ(BytesOf(plain), "RIFF" + Le32(36 + 14 + 48) + "WAVE" + kFmt + list + "data" + Le32(48));
  EXPECT_EQ(plain.fileBytes, 44 + 14 + 48);
  EXPECT_EQ(calls, 1);
  const sReadOutcome read = ReadHeaderOf(BytesOf(plain) + Bytes(48, 'a'), true);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(IdsOf(read.layout.skipped), std::vector<Bytes>{"LIST"});
  EXPECT_EQ(read.audio, Bytes(48, 'a'));

  // The body that just fitted without the chunk no longer does with it.
  const std::int64_t largestWithout = std::int64_t{0xFFFFFFFF} - 36;
  EXPECT_EQ(BytesOf(BuildOutputHeader(pcm, largestWithout)).substr(0, 4), "RIFF");
  calls = 0;
  const sOutputHeader wide = BuildOutputHeader(pcm, largestWithout, appendList);
  EXPECT_EQ(calls, 2) << "once for each form tried";
  EXPECT_EQ(BytesOf(wide), ExpectedRf64(kFmt + list, largestWithout, largestWithout / 4));
  EXPECT_TRUE(wide.padAfterData) << "odd audio in RF64 has its pad byte";
}

TEST(WaveFormatRules, FormatCodeAndSilenceFromTheHeader) {
  auto fixture = [](std::uint16_t tag, std::uint16_t bits, const Bytes& extra) {
    sFixtureFormat f = WithExtra(tag, extra);
    f.bitsPerSample = bits;
    return f;
  };
  Bytes otherGuid = StandardSubFormat(1);
  otherGuid[15] = '\x72';
  struct {
    const char* shows;
    sFixtureFormat format;
    std::int32_t code;
    unsigned char silence;
    bool cutInFrames;  // false: in whole blocks
  } cases[] = {
      {"8-bit PCM is unsigned", fixture(1, 8, ""), 1, 0x80, true},
      {"4-bit PCM", fixture(1, 4, ""), 1, 0x80, true},
      {"16-bit PCM", fixture(1, 16, ""), 1, 0x00, true},
      {"float", fixture(3, 32, ""), 3, 0x00, true},
      {"8-bit float tag is not unsigned", fixture(3, 8, ""), 3, 0x00, true},
      {"mu-law", fixture(7, 8, Le16(0)), 7, 0xFF, true},
      {"A-law", fixture(6, 8, Le16(0)), 6, 0xD5, true},
      {"IMA ADPCM", fixture(0x11, 4, Le16(2) + Le16(1017)), 0x11, 0x00, false},
      {"extensible 8-bit PCM", fixture(0xFFFE, 8, ExtensibleExtra(8, StandardSubFormat(1))), 1,
       0x80, true},
      {"extensible 24-bit PCM", fixture(0xFFFE, 24, ExtensibleExtra(24, StandardSubFormat(1))), 1,
       0, true},
      {"extensible float", fixture(0xFFFE, 32, ExtensibleExtra(32, StandardSubFormat(3))), 3, 0x00,
       true},
      {"extensible mu-law", fixture(0xFFFE, 8, ExtensibleExtra(8, StandardSubFormat(7))), 7, 0xFF,
       true},
      {"extensible, other GUID", fixture(0xFFFE, 8, ExtensibleExtra(8, otherGuid)), kNoFormatCode,
       0x00, false},
      {"extensible, GUID cut short",
       fixture(0xFFFE, 8, ExtensibleExtra(8, StandardSubFormat(1).substr(0, 15))), kNoFormatCode,
       0x00, false},
      {"extensible tag in a 16-byte chunk", fixture(0xFFFE, 8, ""), kNoFormatCode, 0x00, false},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(MakeWave(c.format, "abcd"));
    ASSERT_TRUE(r.ok) << c.shows;
    EXPECT_EQ(FormatCode(r.format), c.code) << c.shows;
    EXPECT_EQ(SilenceByte(r.format), c.silence) << c.shows;
    EXPECT_EQ(CountsSampleFrames(r.format), c.cutInFrames) << c.shows;
  }
}
