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
StageResult Failed(const ByteSource& input, eRead read, eMessage formatError) {
  if (read == eRead::kFailed) return HeaderReadFailure(input);
  return formatError;
}

bool HasId(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

std::string IdOf(const unsigned char* bytes) {
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// The fixed fields end 16 bytes into the chunk's body, and real format chunks are at most a
// few hundred bytes, so anything outside 16 bytes to 1 MiB is not a format chunk.
bool IsPlausibleFormatSize(std::int32_t fmtSize) {
  return fmtSize >= kFixedFormatFieldBytes && fmtSize <= (1 << 20);
}

// No writer puts more than a few dozen chunks in a file; a list this long is made to keep a
// reader busy, and ends the walk as the end of the file would.
constexpr std::int64_t kMaxWalkedChunks = std::int64_t{1} << 21;

// The ds64 table names the chunks other than data that pass 4 GiB; real files have none or one,
// so a few entries are kept and any more are left to their 32-bit sizes.
constexpr std::uint32_t kMaxTableEntries = 16;
constexpr std::int64_t kTableEntryBytes = 12;  // chunk id and its 64-bit size

// The list as its form header describes it: the 64-bit forms' ds64 sizes in place of the
// 32-bit ones they leave at 0xFFFFFFFF, and where the chunks start and end.
struct sChunkList {
  bool wide = false;
  std::uint64_t dataSize = 0;  // ds64's
  std::vector<sChunkSeen> table;
  std::int64_t first = kFormHeaderBytes;
  std::int64_t end = 0;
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
// RIFF and data sizes, the table's length and its entries. A file without one, or with one too
// small for those fields, has no sizes to go by: the (RIFF) error. Returns the RIFF size in
// riffSize.
StageResult ReadDs64(ByteSource& input, sChunkList& list, std::uint64_t& riffSize) {
  constexpr std::int64_t kAt = kFormHeaderBytes;
  unsigned char chunk[kChunkHeaderBytes + kDs64BodyBytes];
  const eRead read = ReadExactlyAt(input, kAt, chunk, sizeof chunk);
  if (read != eRead::kRead) return Failed(input, read, kMsgFormatErrorRiff);
  const std::uint32_t size = ReadLe32(chunk + 4);
  if (!HasId(chunk, "ds64") || size < kDs64BodyBytes) return kMsgFormatErrorRiff;
  const unsigned char* body = chunk + kChunkHeaderBytes;
  riffSize = ReadLe64(body + kDs64RiffSizeAt);
  list.dataSize = ReadLe64(body + kDs64DataSizeAt);
  const std::uint32_t entries = std::min<std::uint32_t>(
      {ReadLe32(body + kDs64TableLengthAt), kMaxTableEntries,
       static_cast<std::uint32_t>((size - kDs64BodyBytes) / kTableEntryBytes)});
  const std::int64_t tableAt = kAt + kChunkHeaderBytes + kDs64BodyBytes;
  for (std::uint32_t i = 0; i < entries; ++i) {
    unsigned char entry[kTableEntryBytes];
    const eRead got = ReadExactlyAt(input, tableAt + i * kTableEntryBytes, entry, sizeof entry);
    if (got != eRead::kRead) return Failed(input, got, kMsgFormatErrorRiff);
    list.table.push_back({IdOf(entry), 0, ByteCountOf(ReadLe64(entry + 4)), 0});
  }
  list.first = kAt + kChunkHeaderBytes + size + (size & 1);
  return std::nullopt;
}

// Reads "RIFF" (or a 64-bit form and its ds64 chunk), the list's size and "WAVE".
StageResult ReadForm(ByteSource& input, sChunkList& list, std::string& form) {
  unsigned char header[kFormHeaderBytes];
  const std::int64_t got = input.ReadAt(0, header, sizeof header);
  if (got < 0) return HeaderReadFailure(input);
  list.wide = got >= 4 && IsWideForm(header);
  if (got < 4 || !(HasId(header, "RIFF") || list.wide)) return kMsgFormatErrorRiff;
  if (got < kFormHeaderBytes || !HasId(header + 8, "WAVE")) return kMsgFormatErrorWave;
  form = IdOf(header);

  std::uint64_t riffSize = ReadLe32(header + 4);
  if (riffSize == 0xFFFFFFFFu) riffSize = 0;  // a streaming writer's: no size
  if (list.wide) {
    if (const StageResult failed = ReadDs64(input, list, riffSize)) return failed;
  }
  list.end = ChunkListEnd(riffSize, input.Size());
  return std::nullopt;
}

// A chunk's body size by the rules: a data chunk's is its audio, to the end of the file where
// its size says so; in the 64-bit forms a 32-bit size of 0xFFFFFFFF stands for ds64's data size,
// or for the size its table gives the chunk's id, where it has one.
std::int64_t BodySize(const unsigned char* header, std::int64_t offset, const sChunkList& list,
                      std::int64_t fileBytes) {
  const std::uint32_t size = ReadLe32(header + 4);
  const bool inDs64 = list.wide && size == kSizeInDs64;
  if (HasId(header, "data")) {
    const std::int64_t bytesAfterHeader = fileBytes - (offset + kChunkHeaderBytes);
    return inDs64 ? WideAudioByteCount(list.dataSize, bytesAfterHeader)
                  : AudioByteCount(size, bytesAfterHeader);
  }
  if (inDs64) {
    for (const sChunkSeen& entry : list.table) {
      if (HasId(header, entry.id.c_str())) return entry.size;
    }
  }
  return size;
}

void Keep(std::vector<sChunkSeen>& kept, std::int64_t& count, const sChunkSeen& chunk) {
  if (kept.size() < kMaxListedChunks) kept.push_back(chunk);
  ++count;
}

// The walk's reader of a header: the first format chunk read whole, the first data chunk after
// it placing the audio, every other chunk noted on the side of the audio where it stands.
class AudioFinder : public ChunkVisitor {
 public:
  AudioFinder(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout)
      : input_(input), format_(format), layout_(layout) {}

  eWalkOn Visit(const sChunkSeen& chunk) override {
    if (foundAudio_) {
      Keep(layout_.afterAudio, layout_.afterAudioCount, chunk);
      return eWalkOn::kNextChunk;
    }
    if (IsChunk(chunk, "data")) {
      // Audio before any format chunk cannot be cut: nothing says what a frame is.
      if (!haveFormat_) return StopWith(kMsgFormatErrorFmt);
      format_.declaredDataSize = chunk.sizeField;
      layout_.dataStart = chunk.offset + kChunkHeaderBytes;
      layout_.audioBytes = chunk.size;
      foundAudio_ = true;
      return eWalkOn::kNextChunk;
    }
    if (IsChunk(chunk, "fmt ") && !haveFormat_) {
      if (StageResult failed = ReadFormatChunk(input_, chunk.offset + 4, format_)) {
        return StopWith(*failed);
      }
      haveFormat_ = true;
      layout_.formatOffset = chunk.offset;
      return eWalkOn::kNextChunk;
    }
    Keep(layout_.skipped, layout_.skippedCount, chunk);
    return eWalkOn::kNextChunk;
  }

  // What the header read ends with, given how the walk ended: found audio stands whatever came
  // after it; else the visitor's own refusal, the walk's failure, or what was never found.
  StageResult Ending(StageResult walk) const {
    if (foundAudio_) return std::nullopt;
    if (failure_) return failure_;
    if (walk) return walk;
    return haveFormat_ ? kMsgFormatErrorData : kMsgFormatErrorFmt;
  }

 private:
  eWalkOn StopWith(sFailure failure) {
    failure_ = std::move(failure);
    return eWalkOn::kStop;
  }

  ByteSource& input_;
  sWaveFormat& format_;
  sHeaderLayout& layout_;
  bool haveFormat_ = false;
  bool foundAudio_ = false;
  StageResult failure_;
};

}  // namespace

sFailure HeaderReadFailure(const ByteSource& input) {
  const sSystemError why = input.LastError();
  return sFailure(kMsgWavReadFailed, "", why.code != 0 ? why : ReadFailureError());
}

StageResult WalkChunkList(ByteSource& input, ChunkVisitor& visitor, std::string& form) {
  sChunkList list;
  if (const StageResult failed = ReadForm(input, list, form)) return failed;
  const std::int64_t fileBytes = input.Size();
  std::int64_t at = list.first;
  for (std::int64_t walked = 0; walked < kMaxWalkedChunks && at <= list.end - kChunkHeaderBytes;
       ++walked) {
    unsigned char header[kChunkHeaderBytes];
    const eRead read = ReadExactlyAt(input, at, header, sizeof header);
    if (read == eRead::kFailed) return HeaderReadFailure(input);
    if (read == eRead::kShort) break;
    const sChunkSeen chunk = {IdOf(header), at, BodySize(header, at, list, fileBytes),
                              ReadLe32(header + 4)};
    if (visitor.Visit(chunk) == eWalkOn::kStop) break;
    at = SaturatingAdd(at, SaturatingAdd(kChunkHeaderBytes + (chunk.size & 1), chunk.size));
  }
  return std::nullopt;
}

StageResult ReadChunkBody(ByteSource& input, const sChunkSeen& chunk, std::size_t maxBytes,
                          std::vector<unsigned char>& body) {
  const std::int64_t bodyAt = SaturatingAdd(chunk.offset, kChunkHeaderBytes);
  const std::int64_t held = std::max<std::int64_t>(0, input.Size() - bodyAt);
  const std::int64_t asked = maxBytes > static_cast<std::uint64_t>(kMaxBytes)
                                 ? kMaxBytes
                                 : static_cast<std::int64_t>(maxBytes);
  body.resize(static_cast<std::size_t>(std::min({chunk.size, held, asked})));
  if (body.empty()) return std::nullopt;
  const std::int64_t got = input.ReadAt(bodyAt, body.data(), body.size());
  if (got < 0) {
    body.clear();
    return HeaderReadFailure(input);
  }
  body.resize(static_cast<std::size_t>(got));
  return std::nullopt;
}

StageResult ReadFormatChunk(ByteSource& input, std::int64_t sizeOffset, sWaveFormat& format) {
  unsigned char size[4];
  const eRead sizeRead = ReadExactlyAt(input, sizeOffset, size, sizeof size);
  if (sizeRead != eRead::kRead) return Failed(input, sizeRead, kMsgFormatErrorData);
  format.fmtSize = SignedFrom32(ReadLe32(size));
  if (!IsPlausibleFormatSize(format.fmtSize)) return kMsgFormatErrorFmt;

  const std::int64_t fieldsOffset = sizeOffset + 4;
  unsigned char fields[kFixedFormatFieldBytes];
  const eRead fieldsRead = ReadExactlyAt(input, fieldsOffset, fields, sizeof fields);
  if (fieldsRead != eRead::kRead) return Failed(input, fieldsRead, kMsgFormatErrorData);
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
  return extraRead == eRead::kRead ? StageResult() : Failed(input, extraRead, kMsgFormatErrorData);
}

StageResult WalkChunks(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout) {
  layout = sHeaderLayout();
  layout.walked = true;
  AudioFinder finder(input, format, layout);
  return finder.Ending(WalkChunkList(input, finder, layout.form));
}
