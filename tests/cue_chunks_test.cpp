// The cue chunk's points and the adtl list's entries, read from bodies whose counts and sizes
// may lie, and written back.
#include "splice/cue_chunks.h"

#include <gtest/gtest.h>

#include "metadata_fixtures.h"

namespace {

std::vector<unsigned char> BodyOf(const Bytes& chunk) {
  return std::vector<unsigned char>(chunk.begin() + 8, chunk.begin() + 8 + Le32At(chunk, 4));
}

}  // namespace

TEST(ReadCuePoints, ReadsWhatTheCountAndTheBodyBothHoldUpToTheBound) {
  const Bytes three = CueChunk({{1, 100}, {2, 200}, {9, 300}});
  struct {
    const char* shows;
    Bytes body;
    std::size_t maxPoints;
    std::vector<std::uint32_t> offsets;
    bool truncated;
  } cases[] = {
      {"three points", three.substr(8), 10, {100, 200, 300}, false},
      {"a count past the body: what it holds", Le32(1000000) + three.substr(12), 10,
       {100, 200, 300}, false},
      {"a count short of the body: the count", Le32(2) + three.substr(12), 10, {100, 200}, false},
      {"a point cut short is not read", three.substr(8, 4 + 24 + 10), 10, {100}, false},
      {"the bound", three.substr(8), 2, {100, 200}, true},
      {"no count", Bytes("\x01\x00", 2), 10, {}, false},
  };
  for (const auto& c : cases) {
    bool truncated = !c.truncated;
    const std::vector<sCuePoint> points =
        ReadCuePoints(std::vector<unsigned char>(c.body.begin(), c.body.end()), c.maxPoints,
                      truncated);
    std::vector<std::uint32_t> offsets;
    for (const sCuePoint& point : points) offsets.push_back(point.sampleOffset);
    EXPECT_EQ(offsets, c.offsets) << c.shows;
    EXPECT_EQ(truncated, c.truncated) << c.shows;
  }
}

TEST(ReadCuePoints, WritesBackTheBytesItRead) {
  const Bytes chunk = CueChunk({{7, 1}, {3, 0xFFFFFFFFu}});
  bool truncated = false;
  std::vector<unsigned char> body;
  AppendCueBody(ReadCuePoints(BodyOf(chunk), 10, truncated), body);
  EXPECT_EQ(Bytes(body.begin(), body.end()), chunk.substr(8));
}

TEST(ReadAdtlEntries, ReadsEntriesUntilOneWhoseSizeLies) {
  const Bytes good = Labl(1, "one") + Ltxt(2, 500, "region") + Labl(3, "a note", "note");
  struct {
    const char* shows;
    Bytes entries;
    std::vector<std::string> read;  // kind, cue id, length
    bool truncated;
  } cases[] = {
      {"labels, a region, a note", good, {"labl 1 0", "ltxt 2 500", "note 3 0"}, false},
      {"an entry whose size runs past the list ends it",
       Labl(1, "one") + "labl" + Le32(1000) + Le32(2) + "two", {"labl 1 0"}, true},
      {"an entry too short to name a cue point ends it",
       Labl(1, "one") + "labl" + Le32(2) + "ab" + Labl(3, "three"), {"labl 1 0"}, true},
      {"a labelled text without its length ends it", "ltxt" + Le32(4) + Le32(9), {}, true},
      {"a last entry without its pad byte", Labl(5, "odd!").substr(0, 17), {"labl 5 0"}, false},
      {"nothing but the type", "", {}, false},
  };
  for (const auto& c : cases) {
    const Bytes list = "adtl" + c.entries;
    bool truncated = !c.truncated;
    const std::vector<sAdtlEntry> entries =
        ReadAdtlEntries(std::vector<unsigned char>(list.begin(), list.end()), 100, truncated);
    std::vector<std::string> read;
    for (const sAdtlEntry& entry : entries) {
      const Bytes kind = Le32(entry.kind);
      read.push_back(kind + " " + std::to_string(entry.cueId) + " " +
                     std::to_string(entry.sampleLength));
    }
    EXPECT_EQ(read, c.read) << c.shows;
    EXPECT_EQ(truncated, c.truncated) << c.shows;
  }
}

TEST(ReadAdtlEntries, AnEntryWrittenUnderANewIdKeepsItsBytesAndItsSizeAgrees) {
  const Bytes list = "adtl" + Labl(9, "odd") + Ltxt(4, 300, "rg");
  const std::vector<unsigned char> body(list.begin(), list.end());
  bool truncated = false;
  const std::vector<sAdtlEntry> entries = ReadAdtlEntries(body, 10, truncated);
  ASSERT_EQ(entries.size(), 2u);
  std::vector<unsigned char> out = {'a', 'd', 't', 'l'};
  AppendAdtlEntry(entries[0], body, 1, 0, out);
  AppendAdtlEntry(entries[1], body, 2, 120, out);
  EXPECT_EQ(out.size(), 4 + AdtlEntryBytes(entries[0]) + AdtlEntryBytes(entries[1]));
  EXPECT_EQ(Bytes(out.begin(), out.end()), "adtl" + Labl(1, "odd") + Ltxt(2, 120, "rg"));
  EXPECT_EQ(AdtlEntriesIn(Bytes(out.begin(), out.end())),
            (std::vector<std::string>{"labl 1 odd", "ltxt 2 120 rg"}));
}
