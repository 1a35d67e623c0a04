#include "splice/cue_chunks.h"

#include <algorithm>

#include "splice/little_endian.h"

namespace {

// An entry's chunk header (its id and size), then the cue point it names.
constexpr std::size_t kEntryHeaderBytes = 8;
constexpr std::size_t kCueIdBytes = 4;
constexpr std::size_t kSampleLengthBytes = 4;

void AppendLe32(std::vector<unsigned char>& body, std::uint32_t value) {
  unsigned char field[4];
  PutLe32(field, value);
  body.insert(body.end(), field, field + sizeof field);
}

// A labelled text carries the region's length right after the cue id; the other entries go
// straight on to their text.
std::size_t FixedBytes(std::uint32_t kind) {
  return kCueIdBytes + (kind == kLabelledTextId ? kSampleLengthBytes : 0);
}

}  // namespace

std::vector<sCuePoint> ReadCuePoints(const std::vector<unsigned char>& body, std::size_t maxPoints,
                                     bool& truncated) {
  std::vector<sCuePoint> points;
  truncated = false;
  if (body.size() < kCueCountBytes) return points;
  const std::uint32_t declared = ReadLe32(body.data());
  const std::size_t held = (body.size() - kCueCountBytes) / kCuePointBytes;
  const std::size_t count = std::min<std::size_t>({declared, held, maxPoints});
  truncated = count < std::min<std::size_t>(declared, held);
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = body.data() + kCueCountBytes + i * kCuePointBytes;
    points.push_back({ReadLe32(at), ReadLe32(at + 4), ReadLe32(at + 8), ReadLe32(at + 12),
                      ReadLe32(at + 16), ReadLe32(at + 20)});
  }
  return points;
}

void AppendCueBody(const std::vector<sCuePoint>& points, std::vector<unsigned char>& body) {
  AppendLe32(body, static_cast<std::uint32_t>(points.size()));
  for (const sCuePoint& point : points) {
    for (std::uint32_t field : {point.id, point.position, point.chunk, point.chunkStart,
                                point.blockStart, point.sampleOffset}) {
      AppendLe32(body, field);
    }
  }
}

std::vector<sAdtlEntry> ReadAdtlEntries(const std::vector<unsigned char>& body,
                                        std::size_t maxEntries, bool& truncated) {
  std::vector<sAdtlEntry> entries;
  truncated = false;
  std::size_t at = kListTypeBytes;
  while (at + kEntryHeaderBytes <= body.size()) {
    const std::uint32_t kind = ReadLe32(body.data() + at);
    const std::uint32_t size = ReadLe32(body.data() + at + 4);
    const std::size_t bodyAt = at + kEntryHeaderBytes;
    // A size that lies, or an entry that names no cue point, leaves nothing after it to trust.
    if (size > body.size() - bodyAt || size < FixedBytes(kind) || entries.size() == maxEntries) {
      truncated = true;
      break;
    }
    sAdtlEntry entry;
    entry.kind = kind;
    entry.cueId = ReadLe32(body.data() + bodyAt);
    if (kind == kLabelledTextId) entry.sampleLength = ReadLe32(body.data() + bodyAt + kCueIdBytes);
    entry.restAt = bodyAt + FixedBytes(kind);
    entry.restBytes = size - FixedBytes(kind);
    entries.push_back(entry);
    at = bodyAt + size + (size & 1);
  }
  return entries;
}

std::size_t AdtlEntryBytes(const sAdtlEntry& entry) {
  const std::size_t size = FixedBytes(entry.kind) + entry.restBytes;
  return kEntryHeaderBytes + size + (size & 1);
}

void AppendAdtlEntry(const sAdtlEntry& entry, const std::vector<unsigned char>& listBody,
                     std::uint32_t cueId, std::uint32_t sampleLength,
                     std::vector<unsigned char>& body) {
  const std::size_t size = FixedBytes(entry.kind) + entry.restBytes;
  AppendLe32(body, entry.kind);
  AppendLe32(body, static_cast<std::uint32_t>(size));
  AppendLe32(body, cueId);
  if (entry.kind == kLabelledTextId) AppendLe32(body, sampleLength);
  const unsigned char* rest = listBody.data() + entry.restAt;
  body.insert(body.end(), rest, rest + entry.restBytes);
  if ((size & 1) != 0) body.push_back(0);
}
