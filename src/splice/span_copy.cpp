#include "splice/span_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/prefetch.h"
#include "platform/replace.h"
#include "splice/read_ahead.h"

bool StreamSink::Write(const unsigned char* bytes, std::size_t count) {
  if (std::fwrite(bytes, 1, count, stream_) == count) return true;
  error_ = LastSystemError();
  return false;
}

void StreamSink::Finished(std::int64_t offset, std::int64_t count) {
  StartWriteback(stream_, offset, count);
  if (inFlightCount_ > 0) ForgetWrittenBytes(stream_, inFlightOffset_, inFlightCount_);
  inFlightOffset_ = offset;
  inFlightCount_ = count;
}

namespace {

constexpr std::size_t kPageBytes = 4096;

// The copy of a small span moves this many bytes at once, whatever its size: a call for each
// few bytes cost more than the bytes. Buffers have this much room past their end for it.
constexpr std::size_t kSmallCopyBytes = 64;

// A buffer of count bytes at a page boundary, inside storage of count + kPageBytes and room for
// a small copy past it: the kernel copies to and from a page-aligned buffer fastest; from the
// 16-byte offset that malloc gives a large block, the same writes measured nearly twice the CPU
// time.
unsigned char* PageAlignedIn(std::unique_ptr<unsigned char[]>& storage, std::size_t count) {
  storage.reset(new unsigned char[count + kPageBytes + kSmallCopyBytes]);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(storage.get());
  return storage.get() + (kPageBytes - address % kPageBytes) % kPageBytes;
}

// The output body gathered in one buffer of kMaxCopyPieceBytes: small spans share one large
// write, and audio is read straight into the buffer's free part, so each byte is copied once on
// the way in and once on the way out, as a plain read and write would. The header goes out
// with the first piece, so every byte sits at the same offset within its page in the buffer as
// in the file and every write starts on a piece boundary of the file: the kernel copies each
// page of the buffer into one page of the file rather than across two. Writeback of each piece is
// started when the next one is written, so the disk works while the copy goes on and the final
// fsync finds little left.
class OutputGather {
 public:
  OutputGather() : buffer_(PageAlignedIn(storage_, kBytes)) {}

  // Starts an output into the sink, written from its first byte on, the header being the first
  // bytes appended; report hears how many of totalBytes are written after each piece.
  void Begin(ByteSink& sink, unsigned char silence, Report& report, std::int64_t totalBytes) {
    sink_ = &sink;
    silence_ = silence;
    report_ = &report;
    totalBytes_ = totalBytes;
    used_ = 0;
    fileOffset_ = 0;
    unsyncedFrom_ = 0;
    piecesWritten_ = 0;
  }

  // Appends count bytes in pieces that fit the buffer's free part, writing the buffer out
  // whenever it is full: fill(at, bytes) puts each piece in place and returns false when it
  // cannot (a read failure).
  template <typename FillPiece>
  eCopyResult Append(std::int64_t count, FillPiece fill) {
    while (count > 0) {
      if (used_ == kBytes && !Flush()) return eCopyResult::kWriteFailed;
      const std::size_t bytes = static_cast<std::size_t>(
          std::min<std::int64_t>(count, static_cast<std::int64_t>(kBytes - used_)));
      if (!fill(buffer_ + used_, bytes)) return eCopyResult::kReadFailed;
      used_ += bytes;
      count -= static_cast<std::int64_t>(bytes);
    }
    return eCopyResult::kCopied;
  }

  eCopyResult WriteSilence(std::int64_t count) {
    return Append(count, [this](unsigned char* at, std::size_t bytes) {
      std::memset(at, silence_, bytes);
      return true;
    });
  }

  // Appends count bytes that are in memory already.
  eCopyResult AppendFrom(const unsigned char* from, std::int64_t count) {
    return Append(count, [&from](unsigned char* at, std::size_t bytes) {
      std::memcpy(at, from, bytes);
      from += bytes;
      return true;
    });
  }

  // Appends count bytes that are in a buffer of PageAlignedIn's, which has room to read
  // kSmallCopyBytes at from: a small count that fits the free part is moved in one fixed copy,
  // whose bytes past count the next append overwrites.
  eCopyResult AppendFromBuffer(const unsigned char* from, std::int64_t count) {
    if (count <= static_cast<std::int64_t>(kSmallCopyBytes) &&
        count <= static_cast<std::int64_t>(kBytes - used_)) {
      std::memcpy(buffer_ + used_, from, kSmallCopyBytes);
      used_ += static_cast<std::size_t>(count);
      return eCopyResult::kCopied;
    }
    return AppendFrom(from, count);
  }

  // The bytes the next Append puts in place before it must write the buffer out: a full buffer
  // is written out first, so it then has all of its room.
  std::size_t FreeBytes() const { return used_ == kBytes ? kBytes : kBytes - used_; }

  // Writes out what the buffer holds (one write) and lets the sink start the writeback of the
  // piece before it.
  bool Flush() {
    const std::size_t count = used_;
    const bool written = sink_->Write(buffer_, count);
    if (written && piecesWritten_++ > 0) {
      sink_->Finished(unsyncedFrom_, fileOffset_ - unsyncedFrom_);
      unsyncedFrom_ = fileOffset_;
    }
    fileOffset_ += static_cast<std::int64_t>(count);
    used_ = 0;
    report_->Progress(fileOffset_, totalBytes_);
    return written;
  }

  // Why the last write failed.
  sSystemError WriteError() const { return sink_->Error(); }

 private:
  static constexpr std::size_t kBytes = static_cast<std::size_t>(kMaxCopyPieceBytes);

  ByteSink* sink_ = nullptr;
  unsigned char silence_ = 0;
  Report* report_ = nullptr;
  std::int64_t totalBytes_ = 0;
  std::unique_ptr<unsigned char[]> storage_;  // kPageBytes more than the buffer, to align it
  unsigned char* buffer_;
  std::size_t used_ = 0;           // the end of the bytes gathered
  std::int64_t fileOffset_ = 0;    // where in the file buffer_[0] goes
  std::int64_t unsyncedFrom_ = 0;  // the first file byte whose writeback has not been started
  std::int64_t piecesWritten_ = 0;
};

// The layouts of the spans, each worked out once: the copy needs a span's layout when it reaches
// it, and the look-ahead of a shared read needs those of the spans after it first. The latest
// kKeptLayouts are kept, by index, so memory stays bounded whatever the list.
class SpanLayouts {
 public:
  explicit SpanLayouts(const SpanUnits& units) : units_(units), kept_(new sKept[kKeptLayouts]) {}

  // How many of the latest layouts are kept: a pass ahead of the copy that goes no further
  // than this leaves every layout it worked out for the copy.
  static constexpr std::size_t kKeptLayouts = 4096;

  std::size_t size() const { return units_.size(); }

  // The layout of span index, which must be below size().
  const sSpanLayout& Of(std::size_t index) {
    sKept& kept = kept_[index % kKeptLayouts];
    if (kept.index != index) {
      kept.layout = Computed(index);
      kept.index = index;
    }
    return kept.layout;
  }

  // The layout of span index worked out afresh, for a pass far ahead of the copy that would
  // only push out the layouts the copy is about to use.
  sSpanLayout Computed(std::size_t index) const { return units_.LayoutAt(index); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct sKept {
    std::size_t index = kNone;
    sSpanLayout layout{};
  };

  const SpanUnits& units_;
  std::unique_ptr<sKept[]> kept_;
};

// Reads the input ahead of the copy when it turns out not to be in the system's cache. Spans far
// apart are one read each, and on a cold input each read waits for the disk in turn; asked for
// together, sorted and joined, a batch's bytes come in as long requests, many at once. Whether
// the input is cold is learnt from the first read of each batch, made so that it takes only
// what the cache holds: on a warm input that read is the read, and nothing else is asked.
// Once the input is found cold, every later batch is asked for as it starts.
class ColdReadAhead {
 public:
  ColdReadAhead(const sAudioSource& source, const SpanLayouts& layouts)
      : source_(source), layouts_(layouts) {}

  // Whether the next read is to find out if the input is cold: it must then be a read.
  bool ProbesNextRead() const { return probeNext_; }

  // Called before span index reads anything: a batch that starts here is asked for at once if
  // the input was found cold, and otherwise has its first read find out.
  void BeforeRead(std::size_t index) {
    if (index < batchEnd_) return;
    batchStart_ = index;
    if (cold_) {
      AskForBatch(index);
    } else {
      batchEnd_ = index + kBatchSpans;
      probeNext_ = canTell_;
    }
  }

  // Reads count bytes at offset from the first audio byte; false on a short read, with error the
  // reason the failing read gave, or EIO's where the file simply ended.
  bool Read(std::int64_t offset, unsigned char* bytes, std::size_t count, sSystemError& error) {
    const std::int64_t at = source_.dataStart + offset;
    std::int64_t got = 0;
    if (probeNext_) {
      probeNext_ = false;
      got = ReadCachedAt(source_.input, at, bytes, count);
      if (got == static_cast<std::int64_t>(count)) return true;
      if (got < 0) {
        canTell_ = false;  // never asked again: this system cannot say
        got = 0;
      } else if (got == 0) {
        // Linux also refuses the page where its own read-ahead of a sequential read would go
        // on, cached as it is; nothing at all from the cache is taken as the sign of a cold
        // input, and a read that is cached in part as a warm one.
        cold_ = true;
        AskForBatch(batchStart_);
      }
    }
    const std::size_t rest = count - static_cast<std::size_t>(got);
    const std::int64_t read = ReadAt(source_.input, at + got, bytes + got, rest, error);
    if (read >= 0 && read < static_cast<std::int64_t>(rest)) error = ReadFailureError();
    return read == static_cast<std::int64_t>(rest);
  }

 private:
  // A batch: this many spans, or fewer whose bytes reach kBatchSpanBytes, so that what is read
  // ahead of the copy stays a small part of any machine's memory.
  static constexpr std::size_t kBatchSpans = 65536;
  static constexpr std::int64_t kBatchSpanBytes = std::int64_t{256} << 20;
  // Gaps up to this are read with the spans around them: a disk reads a few hundred KiB more
  // in less time than it takes to start another request. Not where the joined batch would
  // then cover more than kBatchCoverBytes of the file.
  static constexpr std::int64_t kJoinGapBytes = 256 << 10;
  static constexpr std::int64_t kBatchCoverBytes = std::int64_t{1} << 30;
  // Linux's own read-ahead, where the device's is not known: no system reads less at once.
  static constexpr std::int64_t kDefaultPieceBytes = 128 << 10;

  // Asks for the bytes of the batch of spans from index on, but for what the batch before
  // asked for already, and marks where the batch ends.
  void AskForBatch(std::size_t index) {
    if (pieceBytes_ == 0) {
      pieceBytes_ = ReadAheadPieceBytes(source_.input);
      if (pieceBytes_ == 0) pieceBytes_ = kDefaultPieceBytes;
    }
    ranges_.clear();
    ranges_.reserve(kBatchSpans);  // grown at once: doubling would hold two copies for a moment
    std::int64_t spanBytes = 0;
    std::size_t next = index;
    for (; next < layouts_.size() && next - index < kBatchSpans && spanBytes < kBatchSpanBytes;
         ++next) {
      const sSpanLayout layout = layouts_.Computed(next);
      if (layout.count == 0) continue;
      const std::int64_t count = std::min(layout.count, kBatchSpanBytes);
      ranges_.push_back({layout.offset, count});
      spanBytes += count;
    }
    batchEnd_ = next;
    // Random spans over a whole file join into the whole file at the first batch: the later
    // ones find nothing new, and what was asked for stays the set to compare with.
    if (AllCovered(ranges_, earlier_)) return;
    JoinRanges(ranges_, kJoinGapBytes, kBatchCoverBytes);
    const bool inOrder = canReadInOrder_ && LieInLongRanges(ranges_);
    SendNewPieces(ranges_, earlier_, inOrder ? kInOrderPieceBytes : pieceBytes_,
                  [this, inOrder](std::int64_t offset, std::int64_t count) {
                    const std::int64_t at = source_.dataStart + offset;
                    if (inOrder && ReadIntoCache(source_.input, at, count)) return;
                    if (inOrder) canReadInOrder_ = false;  // this system cannot: asked instead
                    StartReadAhead(source_.input, at, count);
                  });
    // Joined, a batch of nearby spans is a range or two: what it held before joining is given
    // back, so that a cold run of many spans holds one batch's ranges, not two.
    earlier_.swap(ranges_);
    earlier_.shrink_to_fit();
  }

  // Linux reads what it is asked to read ahead into pages of 4 KiB each, which every later read
  // then looks up one by one: after such a request, the copy of 200,000 spans of 10 ms spread
  // over 600 MB took 0.64 s, against 0.33 s after a plain read in order, which keeps them in
  // large pieces. A batch whose bytes lie in long ranges is therefore read into the cache in
  // order, piece by piece, before its copy; scattered bytes are still asked for all at once,
  // so that the disk works on many of them together.
  static bool LieInLongRanges(const std::vector<sByteRange>& ranges) {
    std::int64_t bytes = 0;
    for (const sByteRange& range : ranges) bytes += range.count;
    return !ranges.empty() && bytes / static_cast<std::int64_t>(ranges.size()) >= kLongRangeBytes;
  }

  // A joined range at least this long on average is read in order rather than asked for, in
  // pieces of kInOrderPieceBytes: the system reads ahead within a piece as it goes, and a
  // piece is a few system calls.
  static constexpr std::int64_t kLongRangeBytes = 1 << 20;
  static constexpr std::int64_t kInOrderPieceBytes = 64 << 20;

  const sAudioSource source_;  // a copy: callers hand it over as a temporary
  const SpanLayouts& layouts_;
  bool canReadInOrder_ = true;  // the system can read into its cache without copying out
  std::size_t batchStart_ = 0;
  std::size_t batchEnd_ = 0;  // the first span of the next batch
  bool probeNext_ = false;    // the next read takes only what the cache holds
  bool cold_ = false;         // a read found the input not in the cache
  bool canTell_ = true;       // the system can read from its cache alone
  std::int64_t pieceBytes_ = 0;
  std::vector<sByteRange> ranges_;   // the batch being asked for
  std::vector<sByteRange> earlier_;  // what the batch before asked for, joined
};

// Reads the spans' audio. Nearby small spans (in-order cuts a few frames long, a few frames
// apart, or one span repeated) share one positioned read of everything from the first one's
// start to the furthest end among them into a window of kWindowBytes, and each span's bytes are
// taken from it: a read a span made the system call most of the cost of such a list. A span past
// kSmallSpanBytes, or one with no small neighbour close enough, is read on its own straight into
// the gather buffer, as copying it once more would cost more than the call saved.
//
// Every span is looked at a bounded number of times, whatever the list: the look-ahead from a
// span stops at the first later span that cannot share its read, and every span it passed lies
// inside the window it then fills, so those are served from the window without a look-ahead of
// their own, and the next look-ahead starts past them.
class AudioReader {
 public:
  AudioReader(const sAudioSource& source, SpanLayouts& layouts)
      : source_(source),
        layouts_(layouts),
        window_(PageAlignedIn(storage_, kWindowBytes)),
        readAhead_(source, layouts) {}
  ~AudioReader() { UnmapFileView(view_); }
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // Appends the audio of span index, laid out as part, which the caller has checked lies
  // inside the audio, so any short read is a real read failure.
  eCopyResult Copy(std::size_t index, const sSpanLayout& part, OutputGather& target) {
    if (!InWindow(part)) {
      readAhead_.BeforeRead(index);
      if (part.count > kSmallSpanBytes) return ReadStraight(part, target);
      const std::int64_t end = SharedReadEnd(index, part);
      // A small span alone is read straight unless it would take two reads, one for each side
      // of a full gather buffer: then one read into the window serves both.
      if (end == kNotShared && part.count <= static_cast<std::int64_t>(target.FreeBytes())) {
        // A small span far from the others, as random spans all are: copied out of the view
        // of the audio, with no call, but where its read is to tell a cold input.
        if (!readAhead_.ProbesNextRead() && HaveView()) return CopyOutOfView(part, target);
        return ReadStraight(part, target);
      }
      if (!FillWindow(part.offset, end == kNotShared ? part.offset + part.count : end)) {
        return eCopyResult::kReadFailed;
      }
    }
    return target.AppendFromBuffer(window_ + (part.offset - windowOffset_), part.count);
  }

 private:
  static constexpr std::int64_t kWindowBytes = 256 << 10;
  static constexpr std::int64_t kSmallSpanBytes = 16 << 10;
  // The gap two spans may leave and still share a read: reading a gap's bytes for nothing
  // costs less than another system call up to about this much.
  static constexpr std::int64_t kNearbyBytes = 4 << 10;
  static constexpr std::int64_t kNotShared = -1;

  // The view of the audio, made when a span first wants it: a list whose spans all share reads
  // never maps anything, and the view's fault handler goes in after the output's own.
  bool HaveView() {
    if (!viewTried_) {
      viewTried_ = true;
      MapFileView(source_.input, source_.dataStart, source_.audioBytes, view_);
    }
    return view_.bytes != nullptr;
  }

  eCopyResult CopyOutOfView(const sSpanLayout& part, OutputGather& target) {
    std::int64_t at = source_.dataStart + part.offset;
    viewEnd_ = std::max(viewEnd_, at + part.count);
    return target.Append(part.count, [this, &at](unsigned char* piece, std::size_t bytes) {
      if (!CopyFromView(view_, at, piece, bytes, readError_)) return false;
      at += static_cast<std::int64_t>(bytes);
      return true;
    });
  }

  bool InWindow(const sSpanLayout& part) const {
    return part.offset >= windowOffset_ && part.offset + part.count <= windowOffset_ + windowCount_;
  }

  // The end of one read from this span's start that also holds the small spans after it, as
  // long as each starts at or after this span's start, no further than kNearbyBytes past the
  // bytes before it, and all fit in the window; kNotShared when no later span would share it.
  // A later span inside the bytes already taken (a repeat, an overlap) shares it too. At most
  // the spans whose layouts are kept share one read, so each layout is worked out once.
  std::int64_t SharedReadEnd(std::size_t index, const sSpanLayout& part) {
    const std::int64_t limit = part.offset + kWindowBytes;
    std::int64_t end = part.offset + part.count;
    bool shared = false;
    const std::size_t last = std::min(layouts_.size(), index + SpanLayouts::kKeptLayouts);
    for (std::size_t next = index + 1; next < last; ++next) {
      const sSpanLayout later = layouts_.Of(next);
      if (later.count == 0) continue;  // all silence: no bytes to read
      if (later.offset < part.offset || later.offset > end + kNearbyBytes ||
          later.count > kSmallSpanBytes || later.offset + later.count > limit) {
        break;
      }
      end = std::max(end, later.offset + later.count);
      shared = true;
    }
    return shared ? end : kNotShared;
  }

  bool FillWindow(std::int64_t offset, std::int64_t end) {
    const std::size_t count = static_cast<std::size_t>(end - offset);
    windowOffset_ = offset;
    windowCount_ = 0;
    if (!ReadWhole(offset, window_, count)) return false;
    windowCount_ = end - offset;
    return true;
  }

  // One positioned read a piece, no seek; a span that fits in the buffer's free part is one.
  eCopyResult ReadStraight(const sSpanLayout& part, OutputGather& target) {
    std::int64_t at = part.offset;
    return target.Append(part.count, [this, &at](unsigned char* piece, std::size_t bytes) {
      if (!ReadWhole(at, piece, bytes)) return false;
      at += static_cast<std::int64_t>(bytes);
      return true;
    });
  }

  // Reads count bytes at offset from the first audio byte; a short read is a failure too, since
  // the caller asked only for bytes inside the audio (a file that shrank, a read error).
  bool ReadWhole(std::int64_t offset, unsigned char* bytes, std::size_t count) {
    return readAhead_.Read(offset, bytes, count, readError_);
  }

 public:
  // Why the last read failed.
  sSystemError ReadError() const { return readError_; }

  // Whether every byte copied out of the view still lay in the file once the copies ended: a
  // file cut short inside a page reads there as zeros, with no fault (a cut at a page boundary
  // faults at the copy itself), so its size is asked again, once an output.
  bool ViewCopiesStillInTheFile() {
    if (viewEnd_ == 0) return true;
    std::int64_t size = 0;
    if (!FileByteSize(source_.input, size, readError_)) return false;
    if (size >= viewEnd_) return true;
    readError_ = ReadFailureError();
    return false;
  }

 private:
  const sAudioSource& source_;
  SpanLayouts& layouts_;
  sFileView view_;
  bool viewTried_ = false;
  std::int64_t viewEnd_ = 0;  // the end, in the file, of the furthest bytes copied out of view_
  sSystemError readError_;
  std::unique_ptr<unsigned char[]> storage_;
  unsigned char* window_;
  std::int64_t windowOffset_ = 0;
  std::int64_t windowCount_ = 0;  // 0 until a shared read filled the window
  ColdReadAhead readAhead_;
};

// Writes span index: silence, the audio that the span overlaps, silence.
static eCopyResult CopySpan(AudioReader& reader, OutputGather& target, std::size_t index,
                     const sSpanLayout& layout) {
  eCopyResult result = target.WriteSilence(layout.silenceBefore);
  if (result == eCopyResult::kCopied && layout.count > 0) {
    result = reader.Copy(index, layout, target);
  }
  if (result == eCopyResult::kCopied) result = target.WriteSilence(layout.silenceAfter);
  return result;
}

}  // namespace

struct SpanCopier::sParts {
  sParts(const sAudioSource& from, const SpanUnits& units)
      : source(from), rule(units.Rule()), layouts(units), reader(source, layouts) {}

  const sAudioSource source;  // the copier's own: the readers keep a reference to it
  const sSpanRule& rule;
  SpanLayouts layouts;
  AudioReader reader;
  OutputGather target;
};

SpanCopier::SpanCopier(const sAudioSource& source, const SpanUnits& units)
    : parts_(new sParts(source, units)) {}

SpanCopier::~SpanCopier() = default;

sCopyEnd SpanCopier::Copy(const std::vector<unsigned char>& header, std::size_t first,
                          std::size_t last, ByteSink& sink, Report& report,
                          std::int64_t totalBytes) {
  OutputGather& target = parts_->target;
  target.Begin(sink, parts_->rule.silence, report, totalBytes);
  // The header goes out with the first piece, so every write starts on a piece boundary of the
  // file.
  if (target.AppendFrom(header.data(), static_cast<std::int64_t>(header.size())) !=
      eCopyResult::kCopied) {
    return {eCopyResult::kWriteFailed, target.WriteError()};
  }
  for (std::size_t index = first; index < last; ++index) {
    // A copy: the look-ahead may reuse the place where this span's layout is kept.
    const sSpanLayout layout = parts_->layouts.Of(index);
    const eCopyResult result = CopySpan(parts_->reader, target, index, layout);
    if (result == eCopyResult::kReadFailed) return {result, parts_->reader.ReadError()};
    if (result == eCopyResult::kWriteFailed) return {result, target.WriteError()};
  }
  if (!parts_->reader.ViewCopiesStillInTheFile()) {
    return {eCopyResult::kReadFailed, parts_->reader.ReadError()};
  }
  if (!target.Flush()) return {eCopyResult::kWriteFailed, target.WriteError()};
  return {};
}
