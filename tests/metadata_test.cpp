// What -k does with each chunk of an input, the rewrites of bext and fact, hostile chunks, and
// the dry run's listing; every output header walked by the fixtures' own walk, which checks
// each size in it against its bytes.
#include "splice/metadata.h"

#include <gtest/gtest.h>

#include "metadata_fixtures.h"
#include "splice/little_endian.h"
#include "splice/span.h"
#include "splice/span_rule.h"

namespace {

// 1000 frames a second of one 16-bit channel: 2000 frames of audio.
const Bytes kFmt = FmtChunk(1, 1, 1000, 2, 16);
const Bytes kData = ChunkOf("data", CountingBytes(4000));

struct sKept {
  StageResult read;
  sWaveFormat format;
  sHeaderLayout layout;
  sInputMetadata input;
  sOutputMetadata output;
  std::vector<sWalked> chunks;  // the output's, by the fixtures' walk
};

// Reads the file as a run with -k does, works out the output of the spans, and walks its header
// (with zero bytes for its audio).
sKept Keep(const Bytes& file, const SpanList& spans, std::int64_t failAt = kMaxBytes) {
  sKept kept;
  MemoryBytes bytes(file, failAt);
  if (StageResult failed = ReadWaveHeader(bytes, {true}, kept.format, kept.layout)) {
    ADD_FAILURE() << "the header does not read";
    kept.read = failed;
    return kept;
  }
  kept.read = ReadInputMetadata(bytes, kept.format, kept.layout, kept.input);
  if (kept.read) return kept;
  const sSpanRule rule = SpanRuleOf(kept.format, kept.layout.audioBytes);
  const UnitCorrections none;
  const SpanUnits units(spans, none, rule);
  std::int64_t dataBytes = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) dataBytes += UnitBytes(units.At(i).count, rule);
  kept.output =
      RewriteForSpans(kept.input, kept.format, units, 0, spans.size(), dataBytes, "kutsel test");
  const sOutputHeader header = BuildOutputHeader(
      kept.format, dataBytes, OutputChunksOf(std::make_shared<sOutputMetadata>(kept.output)));
  Bytes whole(header.bytes.begin(), header.bytes.end());
  whole += Bytes(static_cast<std::size_t>(dataBytes + (header.padAfterData ? 1 : 0)), '\0');
  EXPECT_EQ(static_cast<std::int64_t>(whole.size()), header.fileBytes);
  kept.chunks = WalkOutput(whole);
  return kept;
}

// The verdict on the first chunk of the id (and list type) the input has.
sChunkVerdict VerdictOn(const sInputMetadata& input, const Bytes& id, const Bytes& type = "") {
  for (const sChunkVerdict& verdict : input.listed) {
    if (verdict.chunk.id == id && verdict.listType == type) return verdict;
  }
  ADD_FAILURE() << "no chunk " << id << "/" << type;
  return {};
}

std::string FateOf(const sChunkVerdict& verdict) {
  switch (verdict.fate) {
    case eChunkFate::kKept:
      return "kept";
    case eChunkFate::kRewritten:
      return "rewritten";
    case eChunkFate::kLeftOut:
      break;
  }
  return "left out";
}

Bytes ListOf(const Bytes& type, const Bytes& entries) { return ChunkOf("LIST", type + entries); }

}  // namespace

TEST(KeepMetadata, JudgesEveryChunkByTheTableAndKeepsTheInputsOrder) {
  const Bytes ixml = ChunkOf("iXML", "<BWFXML><SCENE>12</SCENE></BWFXML>");
  const Bytes info = ListOf("INFO", ChunkOf("INAM", "Take 3") + ChunkOf("ICMT", "good"));
  const Bytes file = RiffOf(
      ChunkOf("JUNK", Bytes(28, '\0')) +
      ChunkOf("bext", BextBody(1, 1000, "A=PCM,F=1000,W=16,M=mono,T=rec\r\n")) + kFmt +
      ChunkOf("fact", Le32(2000)) + ixml + info +
      ListOf("exif", ChunkOf("ecor", "Maker\0")) +
      ListOf("wavl", ChunkOf("data", Bytes("\x01\x02\x03\x04", 4))) +
      CueChunk({{1, 600}, {2, 1500}}) + AdtlList(Labl(1, "in") + Labl(2, "out")) +
      ChunkOf("plst", Le32(0)) + ChunkOf("PEAK", Bytes(16, 'p')) + ChunkOf("MD5 ", Bytes(16, 'm')) +
      ChunkOf("smpl", Bytes(36, 's')) + ChunkOf("inst", Bytes(7, 'i')) +
      ChunkOf("dbmd", Bytes(8, 'd')) + ChunkOf("levl", Bytes(8, 'l')) +
      ChunkOf("axml", "<ebuCoreMain/>") + ChunkOf("chna", Le16(1) + Le16(1) + Bytes(40, 'c')) +
      ChunkOf("abcd", "?") + kData + ListOf("INFO", ChunkOf("IART", "after")) +
      ChunkOf("bext", BextBody(1, 5, "")) + kFmt);
  const sKept kept = Keep(file, {{0.5, 1}});
  ASSERT_EQ(kept.read, std::nullopt);
  struct {
    Bytes id, type;
    std::string fate;
    eHeaderText why;
  } verdicts[] = {
      {"JUNK", "", "left out", kWhyPadding},     {"bext", "", "rewritten", kWhyBext},
      {"fmt ", "", "kept", kWhyFormat},          {"fact", "", "rewritten", kWhyFact},
      {"iXML", "", "kept", kWhyXml},             {"LIST", "INFO", "kept", kWhyInfo},
      {"LIST", "exif", "kept", kWhyTextList},    {"LIST", "wavl", "left out", kWhyNotText},
      {"cue ", "", "rewritten", kWhyCue},        {"LIST", "adtl", "rewritten", kWhyAdtl},
      {"plst", "", "left out", kWhyPlaylist},    {"PEAK", "", "left out", kWhyLevels},
      {"MD5 ", "", "left out", kWhyDigest},      {"smpl", "", "left out", kWhyLoops},
      {"inst", "", "left out", kWhyLoops},       {"dbmd", "", "left out", kWhyDolby},
      {"levl", "", "left out", kWhyLevels},      {"axml", "", "kept", kWhyXml},
      {"chna", "", "kept", kWhyChna},            {"abcd", "", "left out", kWhyUnknownChunk},
      {"data", "", "rewritten", kWhyAudio},
  };
  for (const auto& v : verdicts) {
    const sChunkVerdict verdict = VerdictOn(kept.input, v.id, v.type);
    EXPECT_EQ(FateOf(verdict), v.fate) << v.id << "/" << v.type;
    EXPECT_EQ(verdict.why, v.why) << v.id << "/" << v.type;
  }
  // The second bext and format chunk, after the audio.
  EXPECT_EQ(kept.input.chunkCount, 24);
  EXPECT_EQ(kept.input.listed[22].why, kWhySecond);
  EXPECT_EQ(kept.input.listed[23].why, kWhySecond);

  EXPECT_EQ(IdsIn(kept.chunks), (std::vector<Bytes>{"fmt ", "bext", "fact", "iXML", "LIST", "LIST",
                                                    "cue ", "LIST", "axml", "chna", "LIST", "data"}));
  EXPECT_EQ(kept.chunks[3].body, "<BWFXML><SCENE>12</SCENE></BWFXML>");
  EXPECT_EQ(kept.chunks[4].body, info.substr(8));
  EXPECT_EQ(kept.chunks[10].body, "INFO" + ChunkOf("IART", "after"));
  EXPECT_EQ(Le64At(kept.chunks[1].body, 338), 1500u);          // 1000 + the first frame, 500
  EXPECT_EQ(Le32At(kept.chunks[2].body, 0), 500u);             // the output's frames
  EXPECT_EQ(CuePointsIn(kept.chunks[6].body), (std::vector<sCueSeen>{{1, 100, 100}}));
  EXPECT_EQ(AdtlEntriesIn(kept.chunks[7].body), (std::vector<std::string>{"labl 1 in"}));
}

TEST(KeepMetadata, BoundsWhatHostileChunksCanMakeItReadOrWrite) {
  const Bytes bext = ChunkOf("bext", BextBody(2, 7, "A=PCM\r\n"));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hundredThousand;
  for (std::uint32_t i = 0; i < 100000; ++i) hundredThousand.push_back({i + 1, i % 2000});
  const Bytes sixMiB = ChunkOf("iXML", Bytes(6 << 20, 'x'));
  struct {
    const char* shows;
    Bytes chunks;  // between the format and data chunks
    Bytes after;   // after the data chunk
    Bytes id, type;
    std::string fate;
    eHeaderText why;
    std::int64_t markers;  // the output's, of the span 0,2
  } cases[] = {
      {"a bext whose size runs past the file", "", "bext" + Le32(5000) + BextBody(1, 0, ""),
       "bext", "", "left out", kWhyCutShort, 0},
      {"a bext shorter than its fixed fields", ChunkOf("bext", Bytes(100, 'b')), "", "bext", "",
       "left out", kWhyBextShort, 0},
      {"a cue chunk whose count says a million", "",
       ChunkOf("cue ", Le32(1000000) + CueChunk({{1, 5}, {2, 6}}).substr(12)), "cue ", "",
       "rewritten", kWhyCue, 2},
      {"a cue chunk of a million points is larger than a header carries", "",
       ChunkOf("cue ", Le32(1000000) + Bytes(24000000, '\0')), "cue ", "", "left out",
       kWhyTooLarge, 0},
      {"a cue chunk of 100,000 points: the first 65,536 read", CueChunk(hundredThousand), "",
       "cue ", "", "rewritten", kWhyCue, 65536},
      {"points past the audio are not in the output", CueChunk({{1, 100}, {2, 2000}, {3, 0xFFFFFFFF}}),
       "", "cue ", "", "rewritten", kWhyCue, 1},
      {"adtl entries whose sizes lie: those before them kept", CueChunk({{1, 5}, {2, 9}}),
       AdtlList(Labl(1, "one") + "labl" + Le32(99999) + Le32(2)), "LIST", "adtl", "rewritten",
       kWhyAdtl, 2},
      {"labels without a cue chunk", AdtlList(Labl(1, "one")), "", "LIST", "adtl", "left out",
       kWhyNoCue, 0},
      {"a LIST whose size runs past the file", "", "LIST" + Le32(100000) + "INFO", "LIST", "INFO",
       "left out", kWhyCutShort, 0},
      {"an iXML over 8 MiB", ChunkOf("iXML", Bytes((8 << 20) + 1, 'x')), "", "iXML", "", "left out",
       kWhyTooLarge, 0},
      {"a second cue chunk", CueChunk({{1, 5}}) + CueChunk({{1, 6}}), "", "cue ", "", "rewritten",
       kWhyCue, 1},
      {"a v2 bext is rewritten", bext, "", "bext", "", "rewritten", kWhyBext, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    const sKept kept = Keep(RiffOf(kFmt + c.chunks + kData + c.after), {{0, 2}});
    ASSERT_EQ(kept.read, std::nullopt);
    const sChunkVerdict verdict = VerdictOn(kept.input, c.id, c.type);
    EXPECT_EQ(FateOf(verdict), c.fate);
    EXPECT_EQ(verdict.why, c.why);
    EXPECT_EQ(kept.output.markers, c.markers);
  }

  // Three chunks of 6 MiB: the third passes what a header carries in all.
  const sKept three = Keep(RiffOf(kFmt + sixMiB + sixMiB + sixMiB + kData), {{0, 2}});
  EXPECT_EQ(IdsIn(three.chunks), (std::vector<Bytes>{"fmt ", "iXML", "iXML", "data"}));
  EXPECT_EQ(three.input.listed[3].why, kWhyTooLarge);

  // A read that fails inside a carried chunk's body fails the run, with the system's reason.
  const Bytes failing = RiffOf(kFmt + kData + bext);
  const sKept failed = Keep(failing, {{0, 2}}, static_cast<std::int64_t>(failing.find("bext") + 100));
  ASSERT_NE(failed.read, std::nullopt);
  EXPECT_EQ(failed.read->message, kMsgWavReadFailed);
  EXPECT_NE(failed.read->reason.code, 0);
}

TEST(KeepMetadata, APlainFileWhoseRiffSizeEndsBeforeItsAudioHasItsFormatAndAudioOnly) {
  // The plain form reads past the RIFF size; a walk, which stops there, would find nothing.
  Bytes file = RiffOf(kFmt + kData + ChunkOf("iXML", "<x/>"));
  file.replace(4, 4, Le32(4));
  const sKept kept = Keep(file, {{0, 1}});
  ASSERT_EQ(kept.read, std::nullopt);
  EXPECT_EQ(kept.input.chunkCount, 2);
  EXPECT_EQ(VerdictOn(kept.input, "data").chunk.offset, 36);
  EXPECT_EQ(IdsIn(kept.chunks), (std::vector<Bytes>{"fmt ", "data"}));
}

TEST(KeepMetadata, TheCueChunkThatHeldMoreThanWasReadSaysSo) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> points;
  for (std::uint32_t i = 0; i < 70000; ++i) points.push_back({i + 1, 3});
  const sKept kept = Keep(RiffOf(kFmt + CueChunk(points) + kData), {{0, 2}});
  EXPECT_TRUE(kept.output.markersLeftOut);
  const sKept few = Keep(RiffOf(kFmt + CueChunk({{1, 3}}) + kData), {{0, 2}});
  EXPECT_FALSE(few.output.markersLeftOut);
}

TEST(RewrittenBext, MovesTheTimeReferenceMarksLoudnessAndAddsOneHistoryLine) {
  const std::string line = "A=PCM,F=1000,W=16,M=mono,T=kutsel test\r\n";
  struct {
    const char* shows;
    std::uint16_t version;
    bool moved;
    Bytes history;          // the input's CodingHistory bytes
    std::uint64_t reference;  // the output's TimeReference, of an input's 1000 and a first 500
    Bytes newHistory;
  } cases[] = {
      {"version 1: reserved bytes kept", 1, true, "", 1500, line},
      {"version 2: loudness not measured", 2, true, "", 1500, line},
      {"version 0", 0, true, "", 1500, line},
      {"no input audio: as it was", 1, false, "", 1000, line},
      {"a history ended by a NUL, as ffmpeg writes", 1, true, Bytes("A=PCM,T=x\0", 10), 1500,
       "A=PCM,T=x\r\n" + line},
      {"a history with its CR LF and NULs after it", 2, true, Bytes("A=PCM\r\n\0\0\0", 10), 1500,
       "A=PCM\r\n" + line},
      {"bytes after the first NUL are not history", 1, true, Bytes("\0junk", 5), 1500, line},
      {"a line feed alone gets its CR LF", 1, true, "T=x\n", 1500, "T=x\n\r\n" + line},
  };
  for (const auto& c : cases) {
    const Bytes input = BextBody(c.version, 1000, c.history);
    const std::vector<unsigned char> body(input.begin(), input.end());
    const std::vector<unsigned char> rewritten = RewrittenBext(body, c.moved, 500, line);
    const Bytes out(rewritten.begin(), rewritten.end());
    ASSERT_GE(out.size(), 602u) << c.shows;
    EXPECT_EQ(Le64At(out, 338), c.reference) << c.shows;
    EXPECT_EQ(out.substr(602), c.newHistory) << c.shows;
    EXPECT_EQ(out.substr(0, 338), input.substr(0, 338)) << c.shows << ": the texts and dates";
    EXPECT_EQ(out.substr(346, 66), input.substr(346, 66)) << c.shows << ": version and UMID";
    if (c.version >= 2) {
      EXPECT_EQ(out.substr(412, 10), Le16(0x7FFF) + Le16(0x7FFF) + Le16(0x7FFF) + Le16(0x7FFF) +
                                         Le16(0x7FFF))
          << c.shows;
    } else {
      EXPECT_EQ(out.substr(412, 190), input.substr(412, 190)) << c.shows;
    }
    EXPECT_EQ(out.substr(422, 180), input.substr(422, 180)) << c.shows;
  }
  EXPECT_TRUE(RewrittenBext(std::vector<unsigned char>(601), true, 1, line).empty());
  // A reference so near 2^64 that the move would wrap is held at the largest count.
  const struct {
    std::uint64_t reference, moved;
  } nearTheEnd[] = {{UINT64_MAX - 501, UINT64_MAX - 1}, {UINT64_MAX - 500, UINT64_MAX},
                    {UINT64_MAX - 100, UINT64_MAX}, {UINT64_MAX, UINT64_MAX}};
  for (const auto& c : nearTheEnd) {
    Bytes input = BextBody(1, 1000, "");
    for (int i = 0; i < 8; ++i) input[338 + i] = static_cast<char>(c.reference >> (8 * i));
    const std::vector<unsigned char> rewritten =
        RewrittenBext(std::vector<unsigned char>(input.begin(), input.end()), true, 500, line);
    EXPECT_EQ(Le64At(Bytes(rewritten.begin(), rewritten.end()), 338), c.moved) << c.reference;
  }
}

TEST(CodingHistoryLine, GivesTheOutputsFormatInTheFormOfEbuR98) {
  sWaveFormat pcm;
  pcm.sampleRate = 48000;
  pcm.channels = 2;
  pcm.bitsPerSample = 24;
  sWaveFormat floatMono = pcm;
  floatMono.formatTag = 3;
  floatMono.channels = 1;
  floatMono.bitsPerSample = 32;
  sWaveFormat surround = pcm;  // extensible PCM, six channels
  surround.formatTag = 0xFFFE;
  surround.channels = 6;
  const Bytes guid = StandardSubFormat(1);
  surround.extra.assign(8, 0);
  surround.extra.insert(surround.extra.end(), guid.begin(), guid.end());
  sWaveFormat muLaw = floatMono;
  muLaw.formatTag = 7;
  muLaw.sampleRate = 8000;
  muLaw.bitsPerSample = 8;
  struct {
    const sWaveFormat& format;
    const char* line;
  } cases[] = {
      {pcm, "A=PCM,F=48000,W=24,M=stereo,T=kutsel 1.2.0\r\n"},
      {floatMono, "A=PCM,F=48000,W=32,M=mono,T=kutsel 1.2.0\r\n"},
      {surround, "A=PCM,F=48000,W=24,T=kutsel 1.2.0\r\n"},
      {muLaw, "F=8000,W=8,M=mono,T=kutsel 1.2.0\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodingHistoryLine(c.format, "kutsel 1.2.0"), c.line);
  EXPECT_EQ(ToolInCodingHistory(), std::string("kutsel ") + KUTSEL_VERSION);
}

TEST(KeepMetadata, FactHoldsTheOutputsSampleCountAndEveryFormatButPcmHasOne) {
  const Bytes imaExtra = Le16(2) + Le16(505);  // cbSize, samples a block
  struct {
    const char* shows;
    Bytes fmt, before, after;
    SpanList spans;
    std::vector<Bytes> ids;  // the output's chunks
    std::int64_t count;      // its fact chunk's count
    bool added;
  } cases[] = {
      {"PCM with a fact chunk: rewritten", kFmt, ChunkOf("fact", Le32(2000)), "", {{0.5, 1}},
       {"fmt ", "fact", "data"}, 500, false},
      {"PCM without one: none", kFmt, "", "", {{0.5, 1}}, {"fmt ", "data"}, -1, false},
      {"float without one: added first", FmtChunk(3, 1, 1000, 4, 32), ChunkOf("iXML", "<x/>"), "",
       {{0.5, 1}}, {"fmt ", "fact", "iXML", "data"}, 500, true},
      {"mu-law: the silence outside the audio counts", FmtChunk(7, 1, 1000, 1, 8), "",
       ChunkOf("fact", Le32(4000)), {{-0.5, 0.5}, {3.5, 4.5}}, {"fmt ", "fact", "data"}, 2000,
       false},
      {"IMA ADPCM: blocks times the samples a block holds",
       ChunkOf("fmt ", Le16(0x11) + Le16(1) + Le32(10100) + Le32(2560) + Le16(256) + Le16(4) +
                           imaExtra),
       ChunkOf("fact", Le32(1)), "", {{0, 1}}, {"fmt ", "fact", "data"}, 5050, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    const sKept kept = Keep(RiffOf(c.fmt + c.before + kData + c.after), c.spans);
    ASSERT_EQ(kept.read, std::nullopt);
    EXPECT_EQ(IdsIn(kept.chunks), c.ids);
    const sWalked fact = ChunkNamed(kept.chunks, "fact");
    if (c.count >= 0) {
      ASSERT_EQ(fact.body.size(), 4u);
      EXPECT_EQ(Le32At(fact.body, 0), c.count);
    }
    EXPECT_EQ(kept.input.factAdded, c.added);
  }
}

TEST(KeepMetadata, ABlockCodecThatDoesNotSayItsSamplesCarriesNothingThatCountsThem) {
  // GSM 6.10's format chunk, read as a block codec whose samples a block this tool cannot tell.
  const Bytes gsm = ChunkOf("fmt ", Le16(0x31) + Le16(1) + Le32(8000) + Le32(1625) + Le16(65) +
                                        Le16(0) + Le16(2) + Le16(320));
  const sKept kept = Keep(RiffOf(gsm + ChunkOf("fact", Le32(320)) +
                                 ChunkOf("bext", BextBody(1, 9, "")) + CueChunk({{1, 5}}) +
                                 ChunkOf("LIST", "INFO") + ChunkOf("data", Bytes(650, 'g'))),
                          {{0, 0.2}});
  for (const char* id : {"fact", "bext", "cue "}) {
    EXPECT_EQ(VerdictOn(kept.input, id).why, kWhyNoSampleCount) << id;
  }
  EXPECT_EQ(IdsIn(kept.chunks), (std::vector<Bytes>{"fmt ", "LIST", "data"}));
}

TEST(KeepMetadata, PadsEveryChunkOfTheHeaderTheAudioToo) {
  // A 17-byte format chunk and 3-byte frames: one frame of output is odd.
  const Bytes odd = FmtChunk(1, 1, 1000, 3, 24, Bytes(1, '\x07'));
  const sKept kept = Keep(RiffOf(odd + ChunkOf("data", CountingBytes(3000)) +
                                 ChunkOf("iXML", "<x/>!")),
                          {{0, 0.001}});
  EXPECT_EQ(IdsIn(kept.chunks), (std::vector<Bytes>{"fmt ", "iXML", "data"}));
  EXPECT_EQ(kept.chunks.front().size, 17u);
  EXPECT_EQ(kept.chunks.back().size, 3u);

  // Without -k's chunks the header is what it was, unpadded.
  sWaveFormat format;
  format.fmtSize = 17;
  format.blockAlign = 3;
  format.extra = {7};
  const sOutputHeader plain = BuildOutputHeader(format, 3);
  EXPECT_EQ(plain.bytes, BuildOutputHeader(format, 3, sOutputChunks{}).bytes);
  EXPECT_FALSE(plain.padAfterData);
  EXPECT_EQ(plain.Size(), 12 + 8 + 17 + 8);
}

TEST(TimeOfDay, GivesHoursMinutesSecondsAndMillisecondsPastADayToo) {
  struct {
    std::uint64_t samples;
    std::int32_t rate;
    const char* time;
  } cases[] = {
      {0, 48000, "00:00:00.000"},
      {172800000, 48000, "01:00:00.000"},
      {48000ull * 86400 + 24000, 48000, "24:00:00.500"},
      {44100ull * 3723 + 44099, 44100, "01:02:03.999"},
      {1, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeOfDay(c.samples, c.rate), c.time) << c.samples;
}

TEST(KeptMetadataLines, ListEveryChunkWhatBecomesOfItAndTheNewTimeReference) {
  // RF64 float with a bext, a marker and an MD5, and no fact chunk.
  const Bytes fmt = FmtChunk(3, 1, 1000, 4, 32);
  const Bytes chunks = ChunkOf("bext", BextBody(1, 86400000 + 3600000, "")) +
                       CueChunk({{1, 10}, {2, 1900}}) + ChunkOf("MD5 ", Bytes(16, 'm')) +
                       ChunkOf("data", Bytes(8000, 'f'));
  const Bytes ds64 = ChunkOf("ds64", Le64Bytes(4 + 36 + fmt.size() + chunks.size()) +
                                         Le64Bytes(8000) + Le64Bytes(2000) + Le32(0));
  const Bytes file = "RF64" + Le32(0xFFFFFFFFu) + "WAVE" + ds64 + fmt + chunks;
  const sKept kept = Keep(file, {{0.5, 1}});
  ASSERT_EQ(kept.read, std::nullopt);
  const std::vector<std::string> lines =
      KeptMetadataLines(kept.input, kept.output, kept.layout, kept.format, 2000);
  const std::vector<std::string> expected = {
      "形式：RF64",
      "除外：「ds64」チャンク（出力はRIFFの大きさに収まります）",
      "保持：「fmt 」チャンク、位置 48、16バイト（出力の形式です）",
      "書き換え：「bext」チャンク、位置 72、602バイト（TimeReferenceを出力の最初のサンプルに合わせ、"
      "CodingHistoryに1行足します）",
      "除外：「cue 」チャンク、位置 682、52バイト（出力の音声に入るマーカーがありません）",
      "除外：「MD5 」チャンク、位置 742、16バイト（入力の音声のダイジェストです）",
      "書き換え：「data」チャンク、位置 766、8000バイト（切り貼りした音声です）",
      "追加：「fact」チャンク（この形式にはサンプル数が要ります）",
      "TimeReference：90000500サンプル（25:00:00.500）",
      "マーカー：0個",
  };
  EXPECT_EQ(lines, expected);

  // An output that holds none of the input's audio leaves the TimeReference as it was.
  const sKept none = Keep(file, {{20, 21}});
  const std::vector<std::string> noAudio =
      KeptMetadataLines(none.input, none.output, none.layout, none.format, 4000);
  EXPECT_EQ(noAudio[8],
            "TimeReference：90000000サンプル（25:00:00.000）、出力に入力の音声がないため入力のままです");
}
