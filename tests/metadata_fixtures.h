// Fixtures for the tests of the chunks -k carries: chunks and whole files built from their
// fields, and a walk of an output that checks every size in it against its bytes, written
// here from the RIFF and RF64 layouts rather than with the engine's own walk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

inline Bytes Le64Bytes(std::uint64_t value) {
  return Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}

inline std::uint64_t Le64At(const Bytes& bytes, std::size_t offset) {
  return Le32At(bytes, offset) | static_cast<std::uint64_t>(Le32At(bytes, offset + 4)) << 32;
}

// One chunk: id, size, body, and the pad byte after an odd size.
inline Bytes ChunkOf(const Bytes& id, const Bytes& body) {
  return id + Le32(static_cast<std::uint32_t>(body.size())) + body +
         (body.size() % 2 ? Bytes(1, '\0') : "");
}

// "RIFF", the size of what follows, "WAVE" and the chunks.
inline Bytes RiffOf(const Bytes& chunks) {
  return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// A format chunk of the fixed fields (and extra bytes after them).
inline Bytes FmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                      std::uint16_t blockAlign, std::uint16_t bits, const Bytes& extra = "") {
  const std::uint32_t byteRate = rate * blockAlign;
  return ChunkOf("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(byteRate) +
                             Le16(blockAlign) + Le16(bits) + extra);
}

// A cue chunk whose points (id, dwSampleOffset) leave dwPosition 0, as libsndfile reads them.
inline Bytes CueChunk(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
  Bytes body = Le32(static_cast<std::uint32_t>(points.size()));
  for (const auto& point : points) {
    body += Le32(point.first) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(point.second);
  }
  return ChunkOf("cue ", body);
}

// adtl entries: a label or note (id, text with its NUL) and a labelled text with its length.
inline Bytes Labl(std::uint32_t id, const std::string& text, const Bytes& kind = "labl") {
  return ChunkOf(kind, Le32(id) + text + Bytes(1, '\0'));
}
inline Bytes Ltxt(std::uint32_t id, std::uint32_t length, const std::string& text) {
  return ChunkOf("ltxt", Le32(id) + Le32(length) + "rgn " + Bytes(8, '\0') + text + Bytes(1, '\0'));
}
inline Bytes AdtlList(const Bytes& entries) { return ChunkOf("LIST", "adtl" + entries); }

// A bext body: description, TimeReference, version and CodingHistory, the rest zero; version 1's
// reserved bytes filled with 0xAB so that a test sees them kept.
inline Bytes BextBody(std::uint16_t version, std::uint64_t timeReference, const Bytes& history,
                      const std::string& description = "take") {
  Bytes body(602, '\0');
  body.replace(0, description.size(), description);
  body.replace(338, 8, Le64Bytes(timeReference));
  body.replace(346, 2, Le16(version));
  if (version == 1) body.replace(412, 190, Bytes(190, '\xAB'));
  if (version >= 2) body.replace(412, 10, Le16(100) + Le16(200) + Le16(300) + Le16(400) + Le16(500));
  return body + history;
}

// One chunk of an output as the walk below found it.
struct sWalked {
  Bytes id;
  std::size_t offset = 0;
  std::uint64_t size = 0;
  Bytes body;
};

// Walks an output: the form's sizes (RIFF's, or RF64's in ds64) must give the file's length,
// every chunk must lie inside the file with a zero pad byte after an odd size, the data chunk's
// size (ds64's for RF64) its audio, and nothing may follow the data chunk but its pad byte.
// Adds a failure for each that does not hold; returns the chunks in order, ds64 first for RF64.
inline std::vector<sWalked> WalkOutput(const Bytes& file) {
  std::vector<sWalked> chunks;
  if (file.size() < 12 || file.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << "no RIFF WAVE form";
    return chunks;
  }
  const bool wide = file.compare(0, 4, "RF64") == 0;
  std::uint64_t riffSize = Le32At(file, 4);
  std::uint64_t wideData = 0;
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    sWalked chunk;
    chunk.id = file.substr(at, 4);
    chunk.offset = at;
    chunk.size = Le32At(file, at + 4);
    if (chunk.id == "ds64") {
      riffSize = Le64At(file, at + 8);
      wideData = Le64At(file, at + 16);
    }
    if (wide && chunk.id == "data" && chunk.size == 0xFFFFFFFFu) chunk.size = wideData;
    if (chunk.size > file.size() - at - 8) {
      ADD_FAILURE() << "chunk " << chunk.id << " at " << at << " runs past the file";
      break;
    }
    chunk.body = file.substr(at + 8, static_cast<std::size_t>(chunk.size));
    at += 8 + static_cast<std::size_t>(chunk.size);
    if (chunk.size % 2 != 0) {
      EXPECT_TRUE(at < file.size() && file[at] == '\0') << "no pad byte after " << chunk.id;
      ++at;
    }
    chunks.push_back(chunk);
    if (chunk.id == "data") break;
  }
  EXPECT_EQ(at, file.size()) << "bytes after the data chunk, or a chunk cut short";
  EXPECT_EQ(riffSize + 8, file.size()) << "the form's size";
  EXPECT_TRUE(!chunks.empty() && chunks.back().id == "data") << "no data chunk";
  EXPECT_EQ(wide, !chunks.empty() && chunks.front().id == "ds64");
  return chunks;
}

// The ids of the chunks, in order.
inline std::vector<Bytes> IdsIn(const std::vector<sWalked>& chunks) {
  std::vector<Bytes> ids;
  for (const sWalked& chunk : chunks) ids.push_back(chunk.id);
  return ids;
}

// The first chunk of the id, or an empty one.
inline sWalked ChunkNamed(const std::vector<sWalked>& chunks, const Bytes& id) {
  for (const sWalked& chunk : chunks) {
    if (chunk.id == id) return chunk;
  }
  return {};
}

// The (id, dwPosition, dwSampleOffset) of each point of a cue chunk's body.
struct sCueSeen {
  std::uint32_t id, position, offset;
  bool operator==(const sCueSeen& o) const {
    return id == o.id && position == o.position && offset == o.offset;
  }
};
inline std::ostream& operator<<(std::ostream& out, const sCueSeen& p) {
  return out << "{" << p.id << "," << p.position << "," << p.offset << "}";
}
inline std::vector<sCueSeen> CuePointsIn(const Bytes& body) {
  std::vector<sCueSeen> points;
  if (body.size() < 4) return points;
  const std::uint32_t count = Le32At(body, 0);
  for (std::uint32_t i = 0; i < count && 4 + (i + 1) * 24 <= body.size(); ++i) {
    const std::size_t at = 4 + i * 24;
    EXPECT_EQ(body.substr(at + 8, 4), "data");
    points.push_back({Le32At(body, at), Le32At(body, at + 4), Le32At(body, at + 20)});
  }
  EXPECT_EQ(body.size(), 4 + count * 24u) << "the cue chunk's size and its count";
  return points;
}

// Each entry of an adtl list's body as "kind id text" (ltxt: "ltxt id length text"), the
// text up to its NUL.
inline std::vector<std::string> AdtlEntriesIn(const Bytes& body) {
  std::vector<std::string> entries;
  EXPECT_EQ(body.substr(0, 4), "adtl");
  std::size_t at = 4;
  while (at + 8 <= body.size()) {
    const Bytes kind = body.substr(at, 4);
    const std::uint32_t size = Le32At(body, at + 4);
    const Bytes entry = body.substr(at + 8, size);
    std::string shown = kind + " " + std::to_string(Le32At(entry, 0));
    std::size_t text = 4;
    if (kind == "ltxt") {
      shown += " " + std::to_string(Le32At(entry, 4));
      text = 20;
    }
    shown += " " + std::string(entry.c_str() + std::min(text, entry.size()));
    entries.push_back(shown);
    at += 8 + size + (size & 1);
  }
  EXPECT_EQ(at, body.size()) << "the adtl list's entries and its size";
  return entries;
}
