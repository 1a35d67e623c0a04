// The reader of the input's own markers over WAVE files with cue and adtl chunks.
#include <gtest/gtest.h>

#include "splice/wave_markers.h"
#include "reader_cases.h"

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
