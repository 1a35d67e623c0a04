#include "splice/wave_header.h"

#include <cstring>
#include <limits>

#include "splice/little_endian.h"
#include "splice/saturating.h"

namespace {

// Reads the plain form's fields in order, each at the offset where the one before it ended: a
// tag that does not match (or a file that ends first) is a format error, while a read error is
// the file's fault.
class PlainReader {
 public:
  explicit PlainReader(ByteSource& input) : input_(input) {}

  bool ReadExactly(unsigned char* bytes, std::size_t count) {
    const std::int64_t got = input_.ReadAt(at_, bytes, count);
    if (got < 0) {
      failed_ = true;
      return false;
    }
    at_ += got;
    return got == static_cast<std::int64_t>(count);
  }

  // Reads four bytes and compares them with the tag; a file that ends first fails too.
  bool ReadTag(const char* tag) {
    unsigned char bytes[4];
    return ReadExactly(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
  }

  // The message that says why the header cannot be used.
  StageResult Fail(eMessage formatError) const {
    if (failed_) return HeaderReadFailure(input_);
    return formatError;
  }

  std::int64_t At() const { return at_; }
  void MoveTo(std::int64_t offset) { at_ = offset; }

 private:
  ByteSource& input_;
  std::int64_t at_ = 0;
  bool failed_ = false;
};

// The plain form: "RIFF" size "WAVE", "fmt " at byte 12, and "data" right after the format
// chunk, with no pad byte after an odd-sized one.
constexpr std::int64_t kPlainFormatBodyAt = kFormHeaderBytes + kChunkHeaderBytes;

StageResult ReadPlainHeader(ByteSource& input, sWaveFormat& format, sHeaderLayout& layout) {
  PlainReader reader(input);
  if (!reader.ReadTag("RIFF")) return reader.Fail(kMsgFormatErrorRiff);
  unsigned char riffSize[4];
  if (!reader.ReadExactly(riffSize, 4) || !reader.ReadTag("WAVE")) {
    return reader.Fail(kMsgFormatErrorWave);
  }
  if (!reader.ReadTag("fmt ")) return reader.Fail(kMsgFormatErrorFmt);
  if (const StageResult failed = ReadFormatChunk(input, reader.At(), format)) return failed;
  reader.MoveTo(kPlainFormatBodyAt + format.fmtSize);

  unsigned char dataSize[4];
  if (!reader.ReadTag("data") || !reader.ReadExactly(dataSize, 4)) {
    return reader.Fail(kMsgFormatErrorData);
  }
  format.declaredDataSize = ReadLe32(dataSize);
  layout.dataStart = reader.At();
  layout.audioBytes = AudioByteCount(format.declaredDataSize, input.Size() - layout.dataStart);
  return std::nullopt;
}

// What the plain form met first where the walk found the audio: the 64-bit form, the first
// chunk passed over (before or after the format chunk), or else the pad byte after an odd
// format chunk, which the plain form does not expect.
eRefusalCause RefusalCause(const sHeaderLayout& walked, const sWaveFormat& format) {
  if (walked.form != "RIFF") return eRefusalCause::kWideForm;
  if (walked.skippedCount > 0) {
    return walked.skipped.front().offset < walked.formatOffset ? eRefusalCause::kChunkBeforeFormat
                                                               : eRefusalCause::kChunkBeforeData;
  }
  return (format.fmtSize & 1) != 0 ? eRefusalCause::kPadAfterFormat : eRefusalCause::kNone;
}

}  // namespace

StageResult ReadWaveHeader(ByteSource& input, const sHeaderOptions& options, sWaveFormat& format,
                           sHeaderLayout& layout) {
  layout = sHeaderLayout();
  const StageResult plain = ReadPlainHeader(input, format, layout);
  if (!plain || *plain == kMsgWavReadFailed) return plain;

  // Refused: a walk finds out whether the file has its audio elsewhere, to read it when asked
  // to and else to say why the plain form refused it. Its own read errors change nothing then.
  sWaveFormat walkedFormat;
  sHeaderLayout walked;
  const StageResult walk = WalkChunks(input, walkedFormat, walked);
  if (!walk) {
    walked.refusal = RefusalCause(walked, walkedFormat);
    if (walked.refusal == eRefusalCause::kChunkBeforeFormat ||
        walked.refusal == eRefusalCause::kChunkBeforeData) {
      walked.refusalChunk = walked.skipped.front();
    }
  }
  if (!options.skipChunks) {
    if (!walk) layout = walked;  // what a walk would read, and why the plain form did not
    return plain;
  }
  format = walkedFormat;
  layout = walked;
  return walk;
}

namespace {

// The format chunk's body: the fixed fields, then the extra bytes as they stand.
std::vector<unsigned char> FormatChunkBody(const sWaveFormat& format) {
  std::vector<unsigned char> body(kFixedFormatFieldBytes);
  PutLe16(&body[0], format.formatTag);
  PutLe16(&body[2], format.channels);
  PutLe32(&body[4], static_cast<std::uint32_t>(format.sampleRate));
  PutLe32(&body[8], format.byteRate);
  PutLe16(&body[12], static_cast<std::uint16_t>(static_cast<std::uint32_t>(format.blockAlign)));
  PutLe16(&body[14], format.bitsPerSample);
  body.insert(body.end(), format.extra.begin(), format.extra.end());
  return body;
}

// Where the ds64 chunk's body lies in an RF64 header: right after "RF64" size "WAVE" and its
// own chunk header.
constexpr std::size_t kDs64BodyAt = kFormHeaderBytes + kChunkHeaderBytes;

// Where the form's own size field lies: after its id.
constexpr std::size_t kFormSizeAt = 4;

}  // namespace

WaveHeaderBuilder::WaveHeaderBuilder(eHeaderForm form, bool padEveryChunk)
    : form_(form), padEveryChunk_(padEveryChunk) {
  AppendId(form == eHeaderForm::kRiff ? "RIFF" : "RF64");
  AppendLe32(form == eHeaderForm::kRiff ? 0 : kSizeInDs64);
  AppendId("WAVE");
  if (form == eHeaderForm::kRf64) {
    // Its sizes are filled in at the end; no other chunk needs a 64-bit size, so no table.
    const std::vector<unsigned char> ds64(kDs64BodyBytes, 0);
    AppendChunk("ds64", ds64.data(), ds64.size());
  }
}

void WaveHeaderBuilder::AppendFormatChunk(const sWaveFormat& format) {
  const std::vector<unsigned char> body = FormatChunkBody(format);
  // Readers that walk the chunks expect the pad byte after an odd-sized chunk, and RF64 and a
  // header carrying other chunks are read by walking, as an output of -s is. The plain form
  // copies the input's own plain header, which has none.
  AppendBody("fmt ", body.data(), body.size(), form_ == eHeaderForm::kRf64 || padEveryChunk_);
}

void WaveHeaderBuilder::AppendChunk(const char* id, const unsigned char* body, std::size_t size) {
  AppendBody(id, body, size, true);
}

void WaveHeaderBuilder::AppendBody(const char* id, const unsigned char* body, std::size_t size,
                                   bool padded) {
  AppendId(id);
  AppendLe32(static_cast<std::uint32_t>(size));
  bytes_.insert(bytes_.end(), body, body + size);
  if (padded && (size & 1) != 0) bytes_.push_back(0);
}

void WaveHeaderBuilder::EndWithData(std::int64_t dataBytes, std::int64_t sampleCount) {
  AppendId("data");
  AppendLe32(form_ == eHeaderForm::kRiff ? static_cast<std::uint32_t>(dataBytes) : kSizeInDs64);
  padsData_ = (padEveryChunk_ || form_ == eHeaderForm::kRf64) && (dataBytes & 1) != 0;
  fileBytes_ = SaturatingAdd(static_cast<std::int64_t>(bytes_.size()),
                             SaturatingAdd(dataBytes, padsData_ ? 1 : 0));
  // The RIFF size counts everything after the RIFF chunk's own id and size field.
  const std::int64_t riffSize = fileBytes_ - kChunkHeaderBytes;
  if (form_ == eHeaderForm::kRiff) {
    PutLe32(&bytes_[kFormSizeAt], static_cast<std::uint32_t>(riffSize));
    return;
  }
  unsigned char* ds64 = &bytes_[kDs64BodyAt];
  PutLe64(ds64 + kDs64RiffSizeAt, static_cast<std::uint64_t>(riffSize));
  PutLe64(ds64 + kDs64DataSizeAt, static_cast<std::uint64_t>(dataBytes));
  PutLe64(ds64 + kDs64SampleCountAt, static_cast<std::uint64_t>(sampleCount));
}

// RIFF measures the file in 32 bits; RF64 in 64, where the length must also stay below the
// value a saturated span sum is held at, which stands for "more than can be counted".
bool WaveHeaderBuilder::SizesFit() const {
  if (form_ == eHeaderForm::kRiff) {
    return fileBytes_ - kChunkHeaderBytes <= std::numeric_limits<std::uint32_t>::max();
  }
  return fileBytes_ < kMaxBytes;
}

void WaveHeaderBuilder::AppendId(const char* id) { bytes_.insert(bytes_.end(), id, id + 4); }

void WaveHeaderBuilder::AppendLe32(std::uint32_t value) {
  unsigned char field[4];
  PutLe32(field, value);
  bytes_.insert(bytes_.end(), field, field + sizeof field);
}

namespace {

WaveHeaderBuilder HeaderIn(eHeaderForm form, const sWaveFormat& format, std::int64_t dataBytes,
                           const sOutputChunks& chunks) {
  WaveHeaderBuilder header(form, chunks.padEveryChunk);
  header.AppendFormatChunk(format);
  if (chunks.append) chunks.append(header);
  header.EndWithData(dataBytes, SampleCount(format, dataBytes));
  return header;
}

sOutputHeader OutputHeaderOf(const WaveHeaderBuilder& header) {
  return {header.Bytes(), header.FileBytes(), header.SizesFit(), header.PadsData()};
}

}  // namespace

sOutputHeader BuildOutputHeader(const sWaveFormat& format, std::int64_t dataBytes,
                                const AppendChunksHook& appendChunks) {
  return BuildOutputHeader(format, dataBytes, sOutputChunks{appendChunks, false});
}

sOutputHeader BuildOutputHeader(const sWaveFormat& format, std::int64_t dataBytes,
                                const sOutputChunks& chunks) {
  const WaveHeaderBuilder plain = HeaderIn(eHeaderForm::kRiff, format, dataBytes, chunks);
  if (plain.SizesFit()) return OutputHeaderOf(plain);
  return OutputHeaderOf(HeaderIn(eHeaderForm::kRf64, format, dataBytes, chunks));
}
