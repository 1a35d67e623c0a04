// One span of the cut list and its conversion from seconds to units (sample frames, or a codec's
// blocks) and to bytes of audio, by the span rule a run works out once from its input.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "splice/exact_time.h"
#include "splice/saturating.h"

struct sCRange {
  double cFrom = 0;  // start in seconds from the first audio byte, exactly as parsed
  double cTo = 0;    // end in seconds, on the same scale
};

// A span in units: from unit start (may be negative, before the audio) for count units (never
// negative).
struct sUnitSpan {
  std::int64_t start = 0;
  std::int64_t count = 0;
};

inline bool operator==(const sUnitSpan& a, const sUnitSpan& b) {
  return a.start == b.start && a.count == b.count;
}
inline bool operator!=(const sUnitSpan& a, const sUnitSpan& b) { return !(a == b); }

// The span list's storage is handed on to spans in units (UnitSpanList), so the two take the
// same room.
static_assert(sizeof(sCRange) == sizeof(sUnitSpan) && alignof(sCRange) == alignof(sUnitSpan),
              "a span in units takes the place of a span in seconds");

// Storage for a block of spans, each made in place as it is added: filling a new block with
// zeros first would write every span's bytes twice.
struct sSpanBlockDeleter {
  void operator()(void* block) const { ::operator delete(block); }
};
using SpanBlock = std::unique_ptr<void, sSpanBlockDeleter>;

class UnitSpanList;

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
    new (Block(size_ / kBlockSpans) + size_ % kBlockSpans) sCRange(span);
    ++size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The span at index, which must be below size().
  const sCRange& operator[](std::size_t index) const {
    return Block(index / kBlockSpans)[index % kBlockSpans];
  }
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, size_); }

 private:
  friend class UnitSpanList;

  sCRange* Block(std::size_t block) const { return static_cast<sCRange*>(blocks_[block].get()); }
  void AddBlock();

  std::vector<SpanBlock> blocks_;
  std::size_t size_ = 0;
};

// Spans in units in the storage of the span list they were made from, 16 bytes each as its spans
// were: the pieces an inverted list keeps, worked out in place, with no second array.
class UnitSpanList {
 public:
  static constexpr std::size_t kBlockSpans = SpanList::kBlockSpans;

  UnitSpanList() = default;

  // Takes over the storage of spans, which is left empty, putting unitsOf(index, span) in the
  // place of each span in order: each span is read before its place is written.
  template <typename UnitsOf>
  static UnitSpanList InPlaceOf(SpanList& spans, UnitsOf unitsOf) {
    UnitSpanList list;
    list.blocks_.swap(spans.blocks_);
    list.size_ = spans.size_;
    spans.size_ = 0;
    for (std::size_t index = 0; index < list.size_; ++index) {
      void* place = list.Block(index / kBlockSpans) + index % kBlockSpans;
      const sUnitSpan units = unitsOf(index, *static_cast<const sCRange*>(place));
      new (place) sUnitSpan(units);
    }
    return list;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The span at index, which must be below size().
  sUnitSpan& operator[](std::size_t index) { return Block(index / kBlockSpans)[index % kBlockSpans]; }
  const sUnitSpan& operator[](std::size_t index) const {
    return Block(index / kBlockSpans)[index % kBlockSpans];
  }

  // Adds a span at the end; the spans already held stay where they are.
  void push_back(const sUnitSpan& span) {
    if (size_ % kBlockSpans == 0 && size_ / kBlockSpans == blocks_.size()) {
      blocks_.emplace_back(::operator new(kBlockSpans * sizeof(sUnitSpan)));
    }
    new (Block(size_ / kBlockSpans) + size_ % kBlockSpans) sUnitSpan(span);
    ++size_;
  }

  // Keeps the first count spans (count at most size()) and gives back the blocks past them.
  void Shrink(std::size_t count) {
    size_ = count;
    blocks_.resize((count + kBlockSpans - 1) / kBlockSpans);
  }

  // Random access over the spans, for sorting them where they are.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = sUnitSpan;
    using difference_type = std::ptrdiff_t;
    using pointer = sUnitSpan*;
    using reference = sUnitSpan&;

    iterator() = default;
    iterator(UnitSpanList* list, std::ptrdiff_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[static_cast<std::size_t>(index_)]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    iterator& operator++() { return ++index_, *this; }
    iterator& operator--() { return --index_, *this; }
    iterator operator++(int) { iterator was = *this; ++index_; return was; }
    iterator operator--(int) { iterator was = *this; --index_; return was; }
    iterator& operator+=(difference_type n) { return index_ += n, *this; }
    iterator& operator-=(difference_type n) { return index_ -= n, *this; }
    friend iterator operator+(iterator at, difference_type n) { return at += n; }
    friend iterator operator+(difference_type n, iterator at) { return at += n; }
    friend iterator operator-(iterator at, difference_type n) { return at -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.index_ - b.index_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
    friend bool operator!=(const iterator& a, const iterator& b) { return a.index_ != b.index_; }
    friend bool operator<(const iterator& a, const iterator& b) { return a.index_ < b.index_; }
    friend bool operator>(const iterator& a, const iterator& b) { return a.index_ > b.index_; }
    friend bool operator<=(const iterator& a, const iterator& b) { return a.index_ <= b.index_; }
    friend bool operator>=(const iterator& a, const iterator& b) { return a.index_ >= b.index_; }

   private:
    UnitSpanList* list_ = nullptr;
    std::ptrdiff_t index_ = 0;
  };
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, static_cast<std::ptrdiff_t>(size_)); }

 private:
  sUnitSpan* Block(std::size_t block) const {
    return std::launder(static_cast<sUnitSpan*>(blocks_[block].get()));
  }

  std::vector<SpanBlock> blocks_;
  std::size_t size_ = 0;
};

// The span rule of one input, worked out once a run from its format and its audio (span_rule.h):
// what a unit is and how many there are a second, the bytes a unit, the silence byte and where
// the audio ends. Every step that turns a span into units or bytes takes this.
struct sSpanRule {
  eFramesRule frames = eFramesRule::kTruncate;
  bool runsForward = false;    // a positive size and rate: spans that end after they start count
  bool blockCodec = false;     // units are blocks at rate / blockBytes a second, not frames at rate
  double rate = 0;             // sampleRate for frames, the signed byteRate for blocks
  double blockBytes = 0;       // the divisor of a block codec's rate: blockAlign
  std::int64_t unitsPerSecondNumerator = 0;    // units a second as a fraction, for the nearest
  std::int64_t unitsPerSecondDenominator = 1;  // rule: sampleRate / 1, byteRate / blockAlign
  std::int64_t unitBytes = 0;  // blockAlign: a unit's bytes
  unsigned char silence = 0;   // the byte that fills what lies outside the audio
  std::int64_t audioBytes = 0;  // bytes of audio from the first audio byte
};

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

// The units in the seconds by the truncating rule, before truncation: frames at sampleRate, or
// blocks at byteRate / blockAlign, the two operations in that order.
inline double UnitsIn(double seconds, const sSpanRule& rule) {
  const double scaled = seconds * rule.rate;
  return rule.blockCodec ? scaled / rule.blockBytes : scaled;
}

// The unit nearest the time, a half going up (-0.5 units goes to 0): the exact value where it
// has one, else the double's own value, worked out exactly; held at the 64-bit limits, and 0 for
// nan or a rule without units.
std::int64_t NearestUnit(double seconds, const sExactTime& exact, const sSpanRule& rule);

// The unit nearest the double as plain double arithmetic finds it, which every step after the
// cut list can afford to work out again: it differs from NearestUnit only within a rounding
// error of half a unit, and a list keeps the spans where it does (UnitCorrections).
inline std::int64_t RoundedUnitOfDouble(double seconds, const sSpanRule& rule) {
  const double units = UnitsIn(seconds, rule) + 0.5;
  // floor(units), held at the limits as TruncateToUnits holds a product: by truncation and a
  // step down below 0, which needs no call to the library's floor.
  const std::int64_t truncated = TruncateToUnits(units);
  const bool inRange = units > -9223372036854775808.0 && units < 9223372036854775808.0;
  return truncated - (inRange && static_cast<double>(truncated) > units ? 1 : 0);
}

// The span in units by the truncating rule: trunc(cFrom × rate) from, trunc((cTo - cFrom) × rate)
// long; no units for a span that does not run forward.
inline sUnitSpan TruncatedUnits(const sCRange& span, const sSpanRule& rule) {
  sUnitSpan units;
  units.start = TruncateToUnits(UnitsIn(span.cFrom, rule));
  if (rule.runsForward && span.cTo > span.cFrom)
    units.count = TruncateToUnits(UnitsIn(span.cTo - span.cFrom, rule));
  return units;
}

// Whether a time of the span is no number (nan in the cut list): such a span has no units under
// either rule, as the truncating rule's comparison of its ends already finds; the nearest rule
// must not read nan as the unit 0 and copy up to the other end.
inline bool HasTimeThatIsNoNumber(const sCRange& span) {
  return std::isnan(span.cFrom) || std::isnan(span.cTo);
}

// The span in units by the nearest rule: from the unit nearest its start up to the one nearest
// its end; no units where that does not run forward, or a time is no number.
sUnitSpan NearestUnits(const sCRange& span, const sExactTime& from, const sExactTime& to,
                       const sSpanRule& rule);

// The span's units by the rule, from its doubles alone: exact for the truncating rule; for the
// nearest rule the units RoundedUnitOfDouble gives, which the exact times a list spells may
// move (see UnitCorrections).
inline sUnitSpan UnitsOf(const sCRange& span, const sSpanRule& rule) {
  if (rule.frames == eFramesRule::kTruncate) return TruncatedUnits(span, rule);
  sUnitSpan units;
  units.start = RoundedUnitOfDouble(span.cFrom, rule);
  if (!rule.runsForward || HasTimeThatIsNoNumber(span)) return units;
  const std::int64_t end = RoundedUnitOfDouble(span.cTo, rule);
  std::int64_t count = 0;
  if (end > units.start) units.count = __builtin_sub_overflow(end, units.start, &count) ? kMaxBytes : count;
  return units;
}

// The span's units by the rule, from the times its record spells.
inline sUnitSpan UnitsOfRecord(const sCRange& span, const sExactTime& from, const sExactTime& to,
                               const sSpanRule& rule) {
  if (rule.frames == eFramesRule::kTruncate) return TruncatedUnits(span, rule);
  return NearestUnits(span, from, to, rule);
}

// Bytes of whole units, held at the 64-bit limits.
inline std::int64_t UnitBytes(std::int64_t units, const sSpanRule& rule) {
  return SaturatingMultiply(units, rule.unitBytes);
}

// Whether a span of start and length bytes lies wholly in audio of audioBytes: it is then copied
// as it is, with no silence, and where it lies needs no note.
inline bool LiesWhollyInAudio(std::int64_t start, std::int64_t length, std::int64_t audioBytes) {
  return length > 0 && start >= 0 && length <= audioBytes - start;
}

// How a span of the output is made, in bytes: silence for what lies before the input's audio,
// audio from offset (relative to the first audio byte) for count bytes, silence for what lies
// after it.
struct sSpanLayout {
  std::int64_t silenceBefore = 0;
  std::int64_t offset = 0;
  std::int64_t count = 0;
  std::int64_t silenceAfter = 0;
};

// The span's layout in the rule's audio.
inline sSpanLayout LayoutOf(const sUnitSpan& units, const sSpanRule& rule) {
  const std::int64_t start = UnitBytes(units.start, rule);
  const std::int64_t length = UnitBytes(units.count, rule);
  // Almost every span does.
  if (LiesWhollyInAudio(start, length, rule.audioBytes)) return {0, start, length, 0};
  const std::int64_t bytesBeforeAudio = start >= 0 ? 0 : (start == kMinBytes ? length : -start);
  const std::int64_t before = length < bytesBeforeAudio ? length : bytesBeforeAudio;
  const std::int64_t at = start + before;
  const std::int64_t rest = length - before;
  if (rest <= 0 || at >= rule.audioBytes) return {length, at, 0, 0};
  const std::int64_t count = rest < rule.audioBytes - at ? rest : rule.audioBytes - at;
  return {before, at, count, rest - count};
}

// The spans whose exact times give other units than their doubles do under the nearest rule
// (a time on a half unit, a decimal longer than a double holds, a CUE sheet's 1/75 s), kept by
// index: the span list keeps 16 bytes a span, and these few beside it.
class UnitCorrections {
 public:
  // The units of span index; indices come in ascending order.
  void Add(std::size_t index, const sUnitSpan& units) { entries_.push_back({index, units}); }

  bool Empty() const { return entries_.empty(); }

  // The corrected units of span index, or null where it has none.
  const sUnitSpan* Find(std::size_t index) const;

  // The same, looked for from where cursor says the last look ended, which it then says for
  // this one: a walk through the spans in order takes a step a look, not a search.
  const sUnitSpan* FindFrom(std::size_t index, std::size_t& cursor) const {
    constexpr std::size_t kSteps = 8;  // further than this ahead, a search is quicker
    if (cursor > entries_.size()) cursor = entries_.size();
    // Between the entry before the cursor and the cursor's: none, as for most spans.
    if ((cursor == entries_.size() || entries_[cursor].index > index) &&
        (cursor == 0 || entries_[cursor - 1].index < index)) {
      return nullptr;
    }
    if (cursor == entries_.size() || entries_[cursor].index > index) return Search(index, cursor);
    for (std::size_t step = 0; step < kSteps; ++step, ++cursor) {
      if (cursor == entries_.size() || entries_[cursor].index > index) return nullptr;
      if (entries_[cursor].index == index) return &entries_[cursor].units;
    }
    return Search(index, cursor);
  }

 private:
  struct sEntry {
    std::size_t index;
    sUnitSpan units;
  };

  // Find by a binary search; cursor left at the first entry not before index.
  const sUnitSpan* Search(std::size_t index, std::size_t& cursor) const;

  std::vector<sEntry> entries_;
};

// The spans of a run as units: the one way every step after the cut list (the copy, its
// read-ahead, the dry run) takes a span's units, from the list's spans and their corrections or
// from spans already in units (an inverted list's pieces).
class SpanUnits {
 public:
  SpanUnits(const SpanList& spans, const UnitCorrections& corrections, const sSpanRule& rule)
      : spans_(&spans), corrections_(&corrections), rule_(rule) {}
  SpanUnits(const UnitSpanList& pieces, const sSpanRule& rule) : pieces_(&pieces), rule_(rule) {}

  std::size_t size() const { return pieces_ != nullptr ? pieces_->size() : spans_->size(); }
  const sSpanRule& Rule() const { return rule_; }

  // The units of span index, which must be below size().
  sUnitSpan At(std::size_t index) const {
    if (pieces_ != nullptr) return (*pieces_)[index];
    if (!corrections_->Empty()) {
      if (const sUnitSpan* corrected = corrections_->FindFrom(index, cursor_)) return *corrected;
    }
    return UnitsOf((*spans_)[index], rule_);
  }

  // The layout of span index in the audio.
  sSpanLayout LayoutAt(std::size_t index) const { return LayoutOf(At(index), rule_); }

 private:
  const SpanList* spans_ = nullptr;
  const UnitCorrections* corrections_ = nullptr;
  const UnitSpanList* pieces_ = nullptr;
  const sSpanRule& rule_;
  mutable std::size_t cursor_ = 0;  // where the last look into the corrections ended
};
