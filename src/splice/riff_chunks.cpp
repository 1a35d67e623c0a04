#include "splice/riff_chunks.h"

#include <algorithm>
#include <cstring>

#include "splice/little_endian.h"
#include "splice/saturating.h"

namespace {

enum class eRead { kRead, kShort, kFailed };

eRead ReadExactlyAt(ByteSource& input, std::int64_t offset, unsigned char* bytes,
                    std::size_t count) {
  const std::int64_t got = input.ReadAt(offset, bytes, count);
  if (got < 0) return eRead::kFailed;
  return got == static_cast<std::int64_t>(count) ? eRead::kRead : eRead::kShort;
}

// A file that ends too soon is a format error; a read error is the file's fault, not its form's.
StageResult Failed(eRead read, eMessage formatError) {
  return read == eRead::kFailed ? kMsgWavReadFailed : formatError;
}

bool HasId(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// The fixed fields end 16 bytes into the chunk's body, and real format chunks are at most a
// few hundred bytes, so anything outside 16 bytes to 1 MiB is not a format chunk.
bool IsPlausibleFormatSize(std::int32_t fmtSize) {
  return fmtSize >= kFixedFormatFieldBytes && fmtSize <= (1 << 20);
}

// No writer puts more than a few dozen chunks before the audio; a list this long is made to
// keep a reader busy, and ends the walk as the end of the file would.
constexpr std::int64_t kMaxWalkedChunks = std::int64_t{1} << 21;

// The ds64 table names the chunks other than data that pass 4 GiB; real files have none or one,
// so a few entries are kept and any more are left to their 32-bit sizes.
constexpr std::uint32_t kMaxTableEntries = 16;
constexpr std::int64_t kTableEntryBytes = 12;  // chunk id and its 64-bit size

// What an RF64 or BW64 file's ds64 chunk says in place of the 32-bit sizes it leaves at
// 0xFFFFFFFF.
struct sDs64 {
  std::uint64_t riffSize = 0;
  std::uint64_t dataSize = 0;
  std::vector<sChunkSeen> table;
};

bool IsWideForm(const unsigned char* id) { return HasId(id, "RF64") || HasId(id, "BW64"); }

// The chunk list ends with the RIFF chunk, unless its size is 0 or runs past the file (writers
// streaming to a pipe leave 0 or 0xFFFFFFFF there), which leaves the end of the file.
std::int64_t ChunkListEnd(std::uint64_t riffSize, std::int64_t fileBytes) {
  if (riffSize == 0 || riffSize > static_cast<std::uint64_t>(fileBytes - kChunkHeaderBytes)) {
    return fileBytes;
  }
  return kChunkHeaderBytes + static_cast<std::int64_t>(riffSize);
}

// A 64-bit size as a byte count, held where a signed count cannot follow it.
std::int64_t ByteCountOf(std::uint64_t size) {
  return size > static_cast<std::uint64_t>(kMaxBytes) ? kMaxBytes : static_cast<std::int64_t>(size);
}

// Reads the ds64 chunk, which EBU Tech 3306 and ITU-R BS.2088 put first after "WAVE": the 64-bit
// RIFF and data sizes, the sample count, the table's length and its entries. A file without
// one, or with one too small for those fields, has no sizes to go by: the (RIFF) error.
StageResult ReadDs64(ByteSource& input, sDs64& ds64, std::int64_t& next) {
  constexpr std::int64_t kAt = 12;
  unsigned char chunk[kChunkHeaderBytes + kDs64BodyBytes];
  const eRead read = ReadExactlyAt(input, kAt, chunk, sizeof chunk);
  if (read != eRead::kRead) return Failed(read, kMsgFormatErrorRiff);
  const std::uint32_t size = ReadLe32(chunk + 4);
  if (!HasId(chunk, "ds64") || size < kDs64BodyBytes) return kMsgFormatErrorRiff;
  ds64.riffSize = ReadLe64(chunk + 8);
  ds64.dataSize = ReadLe64(chunk + 16);
  const std::uint32_t entries = std::min<std::uint32_t>(
      {ReadLe32(chunk + 32), kMaxTableEntries,
       static_cast<std::uint32_t>((size - kDs64BodyBytes) / kTableEntryBytes)});
  const std::int64_t tableAt = kAt + kChunkHeaderBytes + kDs64BodyBytes;
  for (std::uint32_t i = 0; i < entries; ++i) {
    unsigned char entry[kTableEntryBytes];
    const eRead got = ReadExactlyAt(input, tableAt + i * kTableEntryBytes, entry, sizeof entry);
    if (got != eRead::kRead) return Failed(got, kMsgFormatErrorRiff);
    ds64.table.push_back({std::string(reinterpret_cast<const char*>(entry), 4), 0,
                          ByteCountOf(ReadLe64(entry + 4))});
  }
  next = kAt + kChunkHeaderBytes + size + (size & 1);
  return std::nullopt;
}

// A passed-over chunk's size: in the 64-bit forms a 32-bit size of 0xFFFFFFFF stands for the
// one the ds64 table gives the chunk's id, where it has one.
std::int64_t SkippedChunkSize(const unsigned char* header, bool wide, const sDs64& ds64) {
  const std::uint32_t size = ReadLe32(header + 4);
  if (wide && size == 0xFFFFFFFFu) {
    for (const sChunkSeen& entry : ds64.table) {
      if (HasId(header, entry.id.c_str())) return entry.size;
    }
  }
  return size;
}

void NotePassedOver(sHeaderLayout& layout, const unsigned char* header, std::int64_t offset,
                    std::int64_t size) {
  if (layout.skipped.size() < kMaxListedChunks) {
    layout.skipped.push_back({std::string(reinterpret_cast<const char*>(header), 4), offset, size});
  }
  ++layout.skippedCount;
}

// Where the data chunk whose header starts at offset puts the audio; a size of 0xFFFFFFFF in
// the 64-bit forms is the ds64 chunk's data size.
void PlaceAudio(const unsigned char* header, std::int64_t offset, bool wide, const sDs64& ds64,
                std::int64_t fileBytes, sWaveFormat& format, sHeaderLayout& layout) {
  format.declaredDataSize = ReadLe32(header + 4);
  layout.dataStart = offset + kChunkHeaderBytes;
  const std::int64_t bytesAfterHeader = fileBytes - layout.dataStart;
  layout.audioBytes = wide && format.declaredDataSize == 0xFFFFFFFFu
                          ? WideAudioByteCount(ds64.dataSize, bytesAfterHeader)
                          : AudioByteCount(format.declaredDataSize, bytesAfterHeader);
}

// Walks the chunks from offset at to end: one 8-byte header read a chunk, the first format
// chunk read whole, every other chunk passed over by its size and pad byte, until the first
// data chunk after the format chunk.
StageResult FindAudio(ByteSource& input, bool wide, const sDs64& ds64, std::int64_t at,
                      std::int64_t end, sWaveFormat& format, sHeaderLayout& layout) {
  bool haveFormat = false;
  for (std::int64_t walked = 0; walked < kMaxWalkedChunks && at <= end - kChunkHeaderBytes;
       ++walked) {
    unsigned char header[kChunkHeaderBytes];
    const eRead read = ReadExactlyAt(input, at, header, sizeof header);
    if (read == eRead::kFailed) return kMsgWavReadFailed;
    if (read == eRead::kShort) break;
    if (HasId(header, "data")) {
      // Audio before any format chunk cannot be cut: nothing says what a frame is.
      if (!haveFormat) return kMsgFormatErrorFmt;
      PlaceAudio(header, at, wide, ds64, input.Size(), format, layout);
      return std::nullopt;
    }
    std::int64_t size;
    if (HasId(header, "fmt ") && !haveFormat) {
      if (const StageResult failed = ReadFormatChunk(input, at + 4, format)) return failed;
      haveFormat = true;
      layout.formatOffset = at;
      size = format.fmtSize;
    } else {
      size = SkippedChunkSize(header, wide, ds64);
      NotePassedOver(layout, header, at, size);
    }
    at = SaturatingAdd(at, SaturatingAdd(kChunkHeaderBytes + (size & 1), size));
  }
  return haveFormat ? kMsgFormatErrorData : kMsgFormatErrorFmt;
}

}  // namespace

StageResult ReadFormatChunk(ByteSource& input, std::int64_t sizeOffset, sWaveFormat& format) {
  unsigned char size[4];
  const eRead sizeRead = ReadExactlyAt(input, sizeOffset, size, sizeof size);
  if (sizeRead != eRead::kRead) return Failed(sizeRead, kMsgFormatErrorData);
  format.fmtSize = SignedFrom32(ReadLe32(size));
  if (!IsPlausibleFormatSize(format.fmtSize)) return kMsgFormatErrorFmt;

  const std::int64_t fieldsOffset = sizeOffset + 4;
  unsigned char fields[kFixedFormatFieldBytes];
  const eRead fieldsRead = ReadExactlyAt(input, fieldsOffset, fields, sizeof fields);
  if (fieldsRead != eRead::kRead) return Failed(fieldsRead, kMsgFormatErrorData);
  format.formatTag = ReadLe16(fields);
  format.channels = ReadLe16(fields + 2);
  format.sampleRate = SignedFrom32(ReadLe32(fields + 4));
  format.byteRate = ReadLe32(fields + 8);
  format.blockAlign = SignedFrom16(ReadLe16(fields + 12));
  format.bitsPerSample = ReadLe16(fields + 14);

  // A bogus size must not make the reader allocate more than the file could supply.
  const std::int64_t extraOffset = fieldsOffset + kFixedFormatFieldBytes;
  const std::int64_t extraBytes = format.fmtSize - kFixedFormatFieldBytes;
  if (extraBytes > 0 && extraBytes > input.Size() - extraOffset) return kMsgFormatErrorData;
  format.extra.resize(static_cast<std::size_t>(extraBytes));
  if (extraBytes == 0) return std::nullopt;
  const eRead extraRead =
      ReadExactlyAt(input, extraOffset, format.extra.data(), format.extra.size());
  return extraRead == eRead::kRead ? StageResult() : Failed(extraRead, kMsgFormatErrorData);
}

StageResult WalkChunks(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout) {
  layout = sHeaderLayout();
  layout.walked = true;
  unsigned char form[12];
  const std::int64_t got = input.ReadAt(0, form, sizeof form);
  if (got < 0) return kMsgWavReadFailed;
  const bool wide = got >= 4 && IsWideForm(form);
  if (got < 4 || !(HasId(form, "RIFF") || wide)) return kMsgFormatErrorRiff;
  if (got < 12 || !HasId(form + 8, "WAVE")) return kMsgFormatErrorWave;
  layout.form = std::string(reinterpret_cast<const char*>(form), 4);

  sDs64 ds64;
  std::int64_t at = 12;
  std::uint64_t riffSize = ReadLe32(form + 4);
  if (riffSize == 0xFFFFFFFFu) riffSize = 0;  // a streaming writer's: no size
  if (wide) {
    if (const StageResult failed = ReadDs64(input, ds64, at)) return failed;
    riffSize = ds64.riffSize;
  }
  return FindAudio(input, wide, ds64, at, ChunkListEnd(riffSize, input.Size()), format, layout);
}
