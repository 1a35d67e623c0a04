// One span of the cut list and its conversion from seconds to bytes of audio.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "splice/saturating.h"
#include "splice/wave_format.h"

struct sCRange {
  double cFrom = 0;  // start in seconds from the first audio byte, exactly as parsed
  double cTo = 0;    // end in seconds, on the same scale
};

// The spans of a cut list in file order. They are kept in fixed blocks of kBlockSpans, and the
// list grows a block at a time without moving what it holds: a vector that doubles copies
// everything into a new array twice the size, so at ten million spans it held 16 bytes a span
// and, for a moment, half again as many. Here the peak is the spans' own 16 bytes and one
// partly filled block.
class SpanList {
 public:
  static constexpr std::size_t kBlockSpans = 4096;  // 64 KiB a block

  class const_iterator {
   public:
    const_iterator(const SpanList& list, std::size_t index) : list_(&list), index_(index) {}
    const sCRange& operator*() const { return (*list_)[index_]; }
    const sCRange* operator->() const { return &(*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const SpanList* list_;
    std::size_t index_;
  };

  SpanList() = default;
  SpanList(std::initializer_list<sCRange> spans);

  // Adds the span at the end; the spans already held stay where they are.
  void push_back(const sCRange& span) {
    if (size_ % kBlockSpans == 0) AddBlock();
    new (blocks_.back().get() + size_ % kBlockSpans) sCRange(span);
    ++size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The span at index, which must be below size().
  const sCRange& operator[](std::size_t index) const {
    return blocks_[index / kBlockSpans].get()[index % kBlockSpans];
  }
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, size_); }

 private:
  // A block is storage for kBlockSpans spans, each made in place as it is added: filling a new
  // block with zeros first would write every span's bytes twice.
  struct sBlockDeleter {
    void operator()(sCRange* block) const { ::operator delete(block); }
  };
  using Block = std::unique_ptr<sCRange, sBlockDeleter>;

  void AddBlock();

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

// The frame rule of one format, worked out once a run: whether a unit is a sample frame or a
// codec's block, its rate as a signed number, and whether a span can run forward at all. The
// rule gives the same bytes as the format it came from; it saves a run of many spans the format
// code's lookup and the sign checks on every span.
struct sSpanRule {
  bool runsForward = false;    // a positive size and rate: spans that end after they start count
  bool blockCodec = false;     // units are blocks at rate / unitBytes a second, not frames at rate
  double rate = 0;             // sampleRate for frames, the signed byteRate for blocks
  double blockBytes = 0;       // the divisor of a block codec's rate: blockAlign
  std::int64_t unitBytes = 0;  // blockAlign: a unit's bytes
};

// The rule of the format: CountsSampleFrames and the signed fields, decided once.
sSpanRule SpanRuleOf(const sWaveFormat& format);

// Length of the span in bytes: whole units of (cTo - cFrom) seconds, where a unit is blockAlign
// bytes (a sample frame, or a codec's block: see CountsSampleFrames); 0 for a span that does not
// run forward, held at the 64-bit limit when too long to count.
std::int64_t SpanLengthBytes(const sCRange& span, const sWaveFormat& format);

// Offset of the span's first byte from the first audio byte, whole units of cFrom seconds;
// may be negative.
std::int64_t SpanStartBytes(const sCRange& span, const sWaveFormat& format);

// Units (frames or blocks) are the product truncated toward zero. A product past 64 bits,
// infinite ones included, is held at the limit so that the size check refuses it; a product
// that is not a number (nan from the cut list) counts as no units.
inline std::int64_t TruncateToUnits(double product) {
  // One test for the usual product: a nan fails both sides of it.
  if (product > -9223372036854775808.0 && product < 9223372036854775808.0)
    return static_cast<std::int64_t>(product);
  if (std::isnan(product)) return 0;
  return product > 0 ? kMaxBytes : kMinBytes;
}

// The units in the seconds by the rule: the same two operations in the same order as for the
// format, so the same bits.
inline double UnitsIn(double seconds, const sSpanRule& rule) {
  const double scaled = seconds * rule.rate;
  return rule.blockCodec ? scaled / rule.blockBytes : scaled;
}

// Whether a span of start and length bytes lies wholly in audio of audioBytes: it is then copied
// as it is, with no silence, and where it lies needs no note.
inline bool LiesWhollyInAudio(std::int64_t start, std::int64_t length, std::int64_t audioBytes) {
  return length > 0 && start >= 0 && length <= audioBytes - start;
}

// SpanLengthBytes and SpanStartBytes by the format's rule: the same results, no lookups. They
// are here, inline, for the loops that work them out for every span.
inline std::int64_t SpanLengthBytes(const sCRange& span, const sSpanRule& rule) {
  if (!rule.runsForward || !(span.cTo > span.cFrom)) return 0;
  return SaturatingMultiply(TruncateToUnits(UnitsIn(span.cTo - span.cFrom, rule)), rule.unitBytes);
}

inline std::int64_t SpanStartBytes(const sCRange& span, const sSpanRule& rule) {
  return SaturatingMultiply(TruncateToUnits(UnitsIn(span.cFrom, rule)), rule.unitBytes);
}
