#include "splice/list_text.h"

#include <algorithm>
#include <cstring>

#include "splice/field_number.h"
#include "splice/list_label.h"

namespace {

// A 16-bit unit as the byte the same text would have in 8 bits: ASCII as itself, and any other
// character as a byte that is neither a digit, a sign, white space nor a delimiter, so that it
// ends a number as an unknown byte does.
unsigned char ByteForUnit(unsigned unit) {
  return unit < 0x80 ? static_cast<unsigned char>(unit) : '?';
}

// The first of the stop bytes (one to three) in the bytes, or null: memchr for one, which a
// field that ends at its line feed always is.
const unsigned char* FindStop(const unsigned char* begin, const unsigned char* end,
                              const char* stops) {
  if (stops[1] == '\0') {
    return static_cast<const unsigned char*>(
        std::memchr(begin, static_cast<unsigned char>(stops[0]), end - begin));
  }
  const unsigned char a = static_cast<unsigned char>(stops[0]);
  const unsigned char b = static_cast<unsigned char>(stops[1]);
  const unsigned char c = stops[2] == '\0' ? b : static_cast<unsigned char>(stops[2]);
  for (const unsigned char* at = begin; at != end; ++at) {
    if (*at == a || *at == b || *at == c) return at;
  }
  return nullptr;
}

}  // namespace

ListText::ListText(ByteSource& source, eWideText wide) : source_(source) {
  utf8_ = wide == eWideText::kUtf8;
  SkipByteOrderMark();
}

// Editors on Windows start a file with a byte order mark: a UTF-8 one (EF BB BF) is dropped,
// and after a UTF-16 one every 16-bit unit is read as one byte.
void ListText::SkipByteOrderMark() {
  static const unsigned char kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};
  FillAtLeast(3);
  if (size_ >= 3 && std::memcmp(block_, kUtf8Mark, 3) == 0) {
    next_ = 3;
  } else if (size_ >= 2 && ((block_[0] == 0xFF && block_[1] == 0xFE) ||
                            (block_[0] == 0xFE && block_[1] == 0xFF))) {
    utf16_ = true;
    bigEndian_ = block_[0] == 0xFE;
    if (!utf8_) {
      size_ = NarrowUtf16(block_ + 2, size_ - 2, block_);
      return;
    }
    // UTF-8 takes up to half as much room again as the units it comes from: what was read
    // after the mark waits to be turned as the block has room (a stream is read only once).
    raw_.assign(reinterpret_cast<const char*>(block_ + 2), size_ - 2);
    rawAt_ = 0;
    size_ = 0;
  }
}

eFieldEnd ListText::ReadField(unsigned char delimiter, sFieldText& field) {
  unsigned char stoppedBy = 0;
  const char stops[2] = {static_cast<char>(delimiter), '\0'};
  return ReadFieldUpTo(delimiter, stops, field, stoppedBy);
}

eFieldEnd ListText::ReadFieldUpTo(unsigned char delimiter, const char* stops, sFieldText& field,
                                  unsigned char& stoppedBy) {
  field = sFieldText();
  stoppedBy = delimiter;
  switch (SkipLeadingSpace(delimiter, field)) {
    case eFieldStart::kText:
      break;
    case eFieldStart::kDelimiter:
      return eFieldEnd::kDelimiter;
    case eFieldStart::kEnded:
      return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
  }
  return ReadPiece(stops, field, stoppedBy);
}

eFieldEnd ListText::ReadPiece(const char* stops, sFieldText& piece, unsigned char& stoppedBy) {
  piece.text = "";
  piece.size = 0;
  copy_.clear();
  bool stopsAtLineEnd = false;
  for (const char* stop = stops; *stop != '\0'; ++stop) stopsAtLineEnd |= *stop == '\n';
  for (;;) {
    const unsigned char* begin = block_ + next_;
    const unsigned char* end = block_ + size_;
    const unsigned char* found = FindStop(begin, end, stops);
    const unsigned char* stop = found != nullptr ? found : end;
    if (!stopsAtLineEnd) CountLineEnds(begin, stop, piece);
    next_ = static_cast<std::size_t>(stop - block_);
    if (found != nullptr && copy_.empty()) {
      piece.text = reinterpret_cast<const char*>(begin);
      piece.size = static_cast<std::size_t>(stop - begin);
      stoppedBy = *found;
      PassDelimiter(*found);
      return eFieldEnd::kDelimiter;
    }
    const std::size_t room = kMaxFieldBytes - copy_.size();
    copy_.append(reinterpret_cast<const char*>(begin),
                 std::min(room, static_cast<std::size_t>(stop - begin)));
    piece.text = copy_.data();
    piece.size = copy_.size();
    if (found != nullptr) {
      stoppedBy = *found;
      PassDelimiter(*found);
      return eFieldEnd::kDelimiter;
    }
    if (!Fill()) return failed_ ? eFieldEnd::kReadError : eFieldEnd::kEndOfFile;
  }
}

bool ListText::PeekTwo(unsigned char& first, unsigned char& second) {
  if (size_ - next_ < 2) {
    std::memmove(block_, block_ + next_, size_ - next_);
    size_ -= next_;
    next_ = 0;
    FillAtLeast(2);
  }
  if (size_ - next_ < 2) return false;
  first = block_[next_];
  second = block_[next_ + 1];
  return true;
}

// Passes white space up to the field's first other byte or its delimiter, whose line is the
// field's first line.
ListText::eFieldStart ListText::SkipLeadingSpace(unsigned char delimiter, sFieldText& field) {
  while (Fill()) {
    const unsigned char c = block_[next_];
    field.firstLine = line_;
    if (c == delimiter) {
      PassDelimiter(delimiter);
      return eFieldStart::kDelimiter;
    }
    if (!IsLeadingSpace(c)) return eFieldStart::kText;
    if (c == '\n') ++line_;
    ++next_;
  }
  return eFieldStart::kEnded;
}

void ListText::PassDelimiter(unsigned char delimiter) {
  ++next_;
  if (delimiter == '\n') ++line_;
}

void ListText::CountLineEnds(const unsigned char* begin, const unsigned char* end,
                             sFieldText& field) {
  const std::int64_t count = std::count(begin, end, static_cast<unsigned char>('\n'));
  if (count > 0) field.hasLineEnd = true;
  line_ += count;
}

// True when at least one unread byte is in the block; false at the end or on an error.
bool ListText::Fill() {
  if (next_ < size_) return true;
  next_ = 0;
  size_ = 0;
  return FillAtLeast(1);
}

// Reads on until the block holds count bytes after what it holds; false if it cannot.
bool ListText::FillAtLeast(std::size_t count) {
  while (size_ < count && !failed_) {
    if (utf16_ && utf8_) {
      if (!TurnWaitingUtf16()) break;
      continue;
    }
    if (ended_) break;
    const std::int64_t read = source_.ReadAt(offset_, block_ + size_, kReadBlockBytes - size_);
    if (read < 0) {
      failed_ = true;
      break;
    }
    if (read == 0) {
      ended_ = true;
      break;
    }
    offset_ += read;
    std::size_t got = static_cast<std::size_t>(read);
    if (utf16_) got = NarrowUtf16(block_ + size_, got, block_ + size_);
    size_ += got;
  }
  return size_ >= count;
}

// Turns UTF-16 that waits into UTF-8 at the end of the block, as much as its room takes, reading
// more where none waits; false where nothing could be added (the end, a read error, no room).
bool ListText::TurnWaitingUtf16() {
  if (rawAt_ == raw_.size()) {
    if (ended_) return false;
    raw_.resize(kReadBlockBytes / 2);
    rawAt_ = 0;
    const std::int64_t read =
        source_.ReadAt(offset_, reinterpret_cast<unsigned char*>(&raw_[0]), raw_.size());
    if (read <= 0) {
      raw_.clear();
      if (read < 0) {
        failed_ = true;
        return false;
      }
      ended_ = true;
      // A high surrogate that the text ends on stands alone.
      if (highUnit_ == 0 || kReadBlockBytes - size_ < 3) return false;
      highUnit_ = 0;
      size_ += PutUtf8(0xFFFD, block_ + size_);
      return true;
    }
    offset_ += read;
    raw_.resize(static_cast<std::size_t>(read));
  }
  // Two bytes of UTF-16 become at most three of UTF-8, and a surrogate held from the bytes
  // before may add one more.
  const std::size_t room = kReadBlockBytes - size_;
  const std::size_t fits = room < 4 ? 0 : (room - 4) / 3 * 2;
  const std::size_t taken = std::min(fits, raw_.size() - rawAt_);
  if (taken == 0) return false;
  size_ += Utf16ToUtf8(reinterpret_cast<const unsigned char*>(raw_.data()) + rawAt_, taken,
                       block_ + size_);
  rawAt_ += taken;
  return true;
}

// Turns the 16-bit units of count raw bytes into one byte each at out, which may be where the
// raw bytes are (it never runs ahead of them); a unit's first byte that ends the bytes waits
// for the next read, and one that ends the file is dropped. Returns the bytes made.
std::size_t ListText::NarrowUtf16(const unsigned char* raw, std::size_t count,
                                  unsigned char* out) {
  std::size_t made = 0;
  unsigned unit = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (TakeUnitByte(raw[i], unit)) out[made++] = ByteForUnit(unit);
  }
  return made;
}

// Takes one byte of UTF-16; true once it completes a unit, which unit then holds.
bool ListText::TakeUnitByte(unsigned char byte, unsigned& unit) {
  if (!haveHalf_) {
    half_ = byte;
    haveHalf_ = true;
    return false;
  }
  haveHalf_ = false;
  unit = bigEndian_ ? (half_ << 8 | byte) : (static_cast<unsigned>(byte) << 8 | half_);
  return true;
}

// Turns the 16-bit units of count raw bytes into UTF-8 at out, which has room for half as many
// bytes again and four more: a surrogate pair becomes its character, and a surrogate without
// its other half U+FFFD. A unit's first byte or a high surrogate that ends the bytes waits for
// the next read. Returns the bytes made.
std::size_t ListText::Utf16ToUtf8(const unsigned char* raw, std::size_t count,
                                  unsigned char* out) {
  std::size_t made = 0;
  unsigned unit = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!TakeUnitByte(raw[i], unit)) continue;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (highUnit_ != 0) {
      const unsigned waiting = highUnit_;
      highUnit_ = 0;
      if (low) {
        made += PutUtf8(0x10000 + ((waiting - 0xD800) << 10) + (unit - 0xDC00), out + made);
        continue;
      }
      made += PutUtf8(0xFFFD, out + made);
    }
    if (high) {
      highUnit_ = unit;
    } else {
      made += PutUtf8(low ? 0xFFFD : unit, out + made);
    }
  }
  return made;
}
