// The reader of the input's own markers over WAVE files with cue and adtl chunks.
#include "splice/wave_markers.h"

#include <gtest/gtest.h>

#include "reader_cases.h"

namespace {

// A cue chunk of points (name, sample offset), as editors write it.
Bytes CueChunk(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
  Bytes body = Le32(static_cast<std::uint32_t>(points.size()));
  for (const auto& point : points) {
    body += Le32(point.first) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(point.second);
  }
  return RiffChunk("cue ", body);
}

Bytes Labl(std::uint32_t name, const Bytes& text, const char* id = "labl") {
  return RiffChunk(id, Le32(name) + text + Bytes(1, '\0'));
}

Bytes Ltxt(std::uint32_t name, std::uint32_t length) {
  return RiffChunk("ltxt",
                   Le32(name) + Le32(length) + "rgn " + Le16(0) + Le16(0) + Le16(0) + Le16(0));
}

std::vector<std::string> ReadMarkers(const Bytes& wave, bool* refused = nullptr) {
  MemoryBytes bytes(wave);
  sListContext context;
  context.sampleRate = 100;
  context.audioSamples = 600;
  const std::unique_ptr<CutListRecords> records = ReadWaveMarkerRecords(bytes, context);
  std::vector<std::string> shown;
  const sCutListEnd ending = ReadEveryRecord(
      *records, [&](const sCutListRecord& record) { shown.push_back(Shown(record)); });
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
           RiffChunk("LIST", "adtl" + Labl(2, "intro") + Labl(1, "verse") + Labl(3, "odd")),
       {"1 1 3 [intro]", "2 3 4.5 [verse]", "3 4.5 end [odd]"}},
      {"regions from ltxt lengths; a marker without one gives no span; a note where no labl",
       CueChunk({{7, 50}, {8, 200}, {9, 400}}) +
           RiffChunk("LIST", "adtl" + Ltxt(7, 100) + Ltxt(9, 150) + Labl(7, "a note", "note") +
                                 Labl(9, "labl wins") + Labl(9, "a note", "note")),
       {"1 0.5 1.5 [a note]", "2 4 5.5 [labl wins]"}},
      {"a point past the audio, a label cut at its NUL, an adtl entry for no point",
       CueChunk({{1, 0}, {2, 600}, {3, 250}}) +
           RiffChunk("LIST", "adtl" + Labl(1, Bytes("first\0hidden", 12)) + Labl(99, "nobody")),
       {"1 0 2.5 [first]", "2 2.5 end", "3 skip !pointPastAudio"}},
      {"an INFO list and other chunks around",
       RiffChunk("LIST", "INFOIART" + Le32(2) + "me") + RiffChunk("JUNK", "abc") +
           CueChunk({{1, 10}}),
       {"1 0.1 end"}},
      {"no points", CueChunk({}), {}},
      {"a count the chunk cannot hold",
       RiffChunk("cue ", Le32(1000000) + Le32(1) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(20)),
       {"0 skip !pointsCut", "1 0.2 end"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadMarkers(sSong().WithChunks(c.chunks)), c.records) << c.what;
    EXPECT_EQ(ReadMarkers(sSong().WithChunks(c.chunks, true)), c.records)
        << c.what << " (before data)";
  }
  bool refused = false;
  EXPECT_EQ(ReadMarkers(sSong().WithChunks(RiffChunk("LIST", "adtl" + Labl(1, "x"))), &refused),
            std::vector<std::string>());
  EXPECT_TRUE(refused) << "no cue chunk";
}
