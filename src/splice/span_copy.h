// The copy of a run's spans: each span's audio read from the input (nearby small spans sharing
// one read, a cold input read ahead of the copy) and gathered, with silence where a span lies
// outside the audio, into large page-aligned writes to a sink (a replaced file, standard output,
// one file of many), after a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/system_error.h"
#include "splice/job_state.h"
#include "splice/report.h"
#include "splice/span.h"

// Size of the buffer the output body is gathered in: the most audio held in memory at once,
// and the largest single write; longer spans are copied in pieces of at most this, and nearby
// small spans share reads of up to 256 KiB into a window of their own.
constexpr std::int64_t kMaxCopyPieceBytes = 1 << 20;

// Where the copy's bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Writes all count bytes after those written before; false when they could not all be
  // written, Error() then saying why.
  virtual bool Write(const unsigned char* bytes, std::size_t count) = 0;

  // The count bytes from offset are written and will not change: a file may start putting them
  // on the disk now, so that its final sync finds little left.
  virtual void Finished(std::int64_t offset, std::int64_t count) = 0;

  // Why the last write failed, as the system said at the call.
  virtual sSystemError Error() const = 0;
};

// A sink over a stream the caller owns, which has no buffer of its own (setvbuf _IONBF), so
// that each Write is one write; a file's finished pieces have their writeback started, and once
// on the disk are dropped from the system's cache.
class StreamSink : public ByteSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  bool Write(const unsigned char* bytes, std::size_t count) override;
  void Finished(std::int64_t offset, std::int64_t count) override;
  sSystemError Error() const override { return error_; }

 private:
  std::FILE* stream_;
  sSystemError error_;
  // The piece whose writeback was started last, which the next finished piece waits for and
  // drops from the cache: one piece goes to the disk while the next is gathered.
  std::int64_t inFlightOffset_ = 0;
  std::int64_t inFlightCount_ = 0;
};

enum class eCopyResult { kCopied, kReadFailed, kWriteFailed };

// What a copy ended with, and why where it failed: the read's error for kReadFailed, the
// sink's for kWriteFailed.
struct sCopyEnd {
  eCopyResult result = eCopyResult::kCopied;
  sSystemError reason;
};

// Copies spans of the input's audio, one output after another: its reading state (the shared
// read's window, the read-ahead of a cold input, the layouts kept) lasts from one output to the
// next, so that the files of a split share what they read, as the spans of one output do.
class SpanCopier {
 public:
  // Keeps units, which must outlive it, and its own copy of source.
  SpanCopier(const sAudioSource& source, const SpanUnits& units);
  ~SpanCopier();
  SpanCopier(const SpanCopier&) = delete;
  SpanCopier& operator=(const SpanCopier&) = delete;

  // Writes header and then the spans from first up to last, in order, to the sink, and tells
  // report how many of totalBytes (the header and those spans) are written after each piece.
  sCopyEnd Copy(const std::vector<unsigned char>& header, std::size_t first, std::size_t last,
                ByteSink& sink, Report& report, std::int64_t totalBytes);

 private:
  struct sParts;
  std::unique_ptr<sParts> parts_;
};
