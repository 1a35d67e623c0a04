#include "splice/cut_list.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "splice/messages.h"
#include "splice/saturating.h"

// The program never calls setlocale, so strtod reads with the "C" locale's '.' whatever the
// user's environment says, and takes everything atof takes (signs, exponents, inf, nan).
double FieldValue(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

static bool IsLeadingSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

// No number needs more than this; the rest of a longer field is skipped, so a stream without
// delimiters (a device, a huge sparse file) is read in constant memory.
constexpr std::size_t kMaxFieldBytes = 64 << 10;

constexpr std::size_t kReadBlockBytes = 64 << 10;

enum class eFieldEnd { kDelimiter, kEndOfFile, kReadError };

// The cut list read a block at a time, so that the byte loop makes no call per character.
class CutListReader {
 public:
  explicit CutListReader(std::FILE* stream) : stream_(stream) {}

  // Editors on Windows often start a UTF-8 file with a byte order mark; it is not part of the
  // first number, so three bytes EF BB BF at the very start are dropped.
  void SkipByteOrderMark() {
    static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
    if (FillAtLeast(3) && std::memcmp(block_, kMark, 3) == 0) next_ = 3;
  }

  // Reads up to and including the delimiter into field, without the delimiter and without the
  // leading white space that strtod would skip anyway (so runs of blank lines cost no memory).
  eFieldEnd ReadField(char delimiter, std::string& field) {
    field.clear();
    while (Fill()) {
      const unsigned char c = block_[next_++];
      if (c == static_cast<unsigned char>(delimiter)) return eFieldEnd::kDelimiter;
      if (field.empty() && IsLeadingSpace(c)) continue;
      if (field.size() < kMaxFieldBytes) field.push_back(static_cast<char>(c));
    }
    return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
  }

 private:
  // True when at least one unread byte is in the block; false at the end or on an error.
  bool Fill() {
    if (next_ < size_) return true;
    next_ = 0;
    size_ = 0;
    return FillAtLeast(1);
  }

  // Reads on until the block holds count bytes after what it holds; false if it cannot.
  bool FillAtLeast(std::size_t count) {
    while (size_ < count && !failed_ && !ended_) {
      size_ += std::fread(block_ + size_, 1, kReadBlockBytes - size_, stream_);
      if (std::ferror(stream_))
        failed_ = true;
      else if (std::feof(stream_))
        ended_ = true;
    }
    return size_ >= count;
  }

  std::FILE* stream_;
  unsigned char block_[kReadBlockBytes];
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace

bool ReadCutList(std::FILE* cutList, const sWaveFormat& format, SpanList& spans,
                 std::int64_t& dataBytes) {
  std::unique_ptr<CutListReader> reader(new CutListReader(cutList));
  reader->SkipByteOrderMark();
  std::string field;
  for (;;) {
    const eFieldEnd startEnd = reader->ReadField(',', field);
    if (startEnd != eFieldEnd::kDelimiter) return startEnd == eFieldEnd::kEndOfFile;
    sCRange span;
    span.cFrom = FieldValue(field);
    if (reader->ReadField('\n', field) == eFieldEnd::kReadError) return false;
    span.cTo = FieldValue(field);
    spans.push_back(span);
    dataBytes = SaturatingAdd(dataBytes, SpanLengthBytes(span, format));
  }
}

// The standard streams' default notation is %g: six significant digits, trailing zeros
// dropped, exponent form below 1e-4 and from 1e6 on.
static std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

void EchoCutList(const SpanList& spans) {
  for (const sCRange& span : spans) {
    PrintMessageLine(kEchoFromLabel + FormatSeconds(span.cFrom));
    PrintMessageLine(kEchoToLabel + FormatSeconds(span.cTo));
  }
}

StageResult RunCutListStage(const std::string& cutListName, const sWaveFormat& format,
                            SpanList& spans, std::int64_t& dataBytes) {
  FileStream cutList = OpenTextFileForReading(cutListName);
  if (!cutList) return kMsgKtlOpenFailed;
  // A read error is not the end of the list: a run with only some of the spans would pass off
  // a failure as success, so it fails here, before any output exists.
  const bool complete = ReadCutList(cutList.get(), format, spans, dataBytes);
  CloseFileStream(cutList);
  if (!complete) return kMsgKtlOpenFailed;
  return std::nullopt;
}
