// The text of a list read as bytes, for any form that is lines of text: byte order marks, UTF-16
// narrowed to one byte a unit, line feeds counted into line numbers, and fields kept to a bound
// whatever the file holds. A form's grammar reads its records through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "splice/byte_source.h"

// No number needs more than this; the rest of a longer field is skipped, so a stream without
// delimiters (a device, a huge sparse file) is read in constant memory.
constexpr std::size_t kMaxFieldBytes = 64 << 10;

// How a field or a piece of one ended: at one of its stop bytes, at the end of the text, or on
// a read error (which is not the end of the text).
enum class eFieldEnd { kDelimiter, kEndOfFile, kReadError };

// A field's text: in the read block where it lies wholly in it, else in the reader's own copy
// of at most kMaxFieldBytes; valid until the next field or piece is read, or PeekTwo reads on.
struct sFieldText {
  const char* text = "";
  std::size_t size = 0;
  std::int64_t firstLine = 0;  // the line its text (or its delimiter) is on
  bool hasLineEnd = false;     // a line feed after the start of its text
};

// What a text in UTF-16 becomes: for the .ktl form, whose labels have always been bytes, one
// byte a unit; for the forms whose labels are text, the same text in UTF-8.
enum class eWideText { kOneByteAUnit, kUtf8 };

// The list's text, read a block at a time so that the byte loops make no call per character.
// A UTF-8 byte order mark at the start is skipped; after a UTF-16 one (FF FE, as Notepad saves
// "Unicode", or FE FF) each 16-bit unit is read as the byte the same text has in 8 bits, and
// any other character as a byte that is neither a digit, a sign, white space nor a delimiter;
// or, as asked, the text is read as the same text in UTF-8 (a lone surrogate as U+FFFD).
class ListText {
 public:
  // Reads the source from its start, passing its byte order mark.
  explicit ListText(ByteSource& source, eWideText wide = eWideText::kOneByteAUnit);
  ListText(const ListText&) = delete;
  ListText& operator=(const ListText&) = delete;

  // Reads up to and including the delimiter, giving the field's text without the delimiter and
  // without the leading white space that a number may have anyway (so runs of blank lines cost
  // no memory). Counts the line feeds it passes.
  eFieldEnd ReadField(unsigned char delimiter, sFieldText& field);

  // Passes the leading white space up to the delimiter or the field's text, then reads the text
  // up to the first of the stop bytes (one to three, the delimiter among them), which stoppedBy
  // gives; a field that is only white space ends at its delimiter with no text.
  eFieldEnd ReadFieldUpTo(unsigned char delimiter, const char* stops, sFieldText& field,
                          unsigned char& stoppedBy);

  // Reads on from where the last read stopped up to and including the first of the stop bytes
  // (one to three), giving the text before it in piece (its firstLine left as it is) and the
  // byte in stoppedBy. Counts the line feeds it passes; hasLineEnd tells of one in the text.
  eFieldEnd ReadPiece(const char* stops, sFieldText& piece, unsigned char& stoppedBy);

  // Reads the next line up to its line feed, which is passed and not given, and gives its text
  // (at most kMaxFieldBytes of it, a carriage return before the line feed left in) and its
  // number in firstLine; kEndOfFile for a last line without a line feed (its text may be empty
  // where nothing was left) and kReadError on a read error.
  eFieldEnd ReadLine(sFieldText& line) {
    unsigned char stoppedBy = 0;
    line.firstLine = line_;
    line.hasLineEnd = false;
    return ReadPiece("\n", line, stoppedBy);
  }

  // The next two unread bytes, left unread; false when the text ends before them. Reads on as
  // needed, keeping what is unread, so a text given before this call is no longer valid.
  bool PeekTwo(unsigned char& first, unsigned char& second);

  // For a grammar's one-pass reader: the bytes read from the source and not yet taken, from
  // UnreadBegin to UnreadEnd (perhaps none: nothing is read on for them).
  const char* UnreadBegin() const { return reinterpret_cast<const char*>(block_ + next_); }
  const char* UnreadEnd() const { return reinterpret_cast<const char*>(block_ + size_); }

  // Takes the unread bytes up to next, which end with the line feed of the line they are on and
  // hold no other; returns that line's number (from 1).
  std::int64_t PassLine(const char* next) {
    next_ = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(next) - block_);
    return line_++;
  }

 private:
  enum class eFieldStart { kText, kDelimiter, kEnded };

  static constexpr std::size_t kReadBlockBytes = 64 << 10;

  void SkipByteOrderMark();
  eFieldStart SkipLeadingSpace(unsigned char delimiter, sFieldText& field);
  void PassDelimiter(unsigned char delimiter);
  void CountLineEnds(const unsigned char* begin, const unsigned char* end, sFieldText& field);
  bool Fill();
  bool FillAtLeast(std::size_t count);
  bool TurnWaitingUtf16();
  std::size_t NarrowUtf16(const unsigned char* raw, std::size_t count, unsigned char* out);
  std::size_t Utf16ToUtf8(const unsigned char* raw, std::size_t count, unsigned char* out);
  bool TakeUnitByte(unsigned char byte, unsigned& unit);

  ByteSource& source_;
  std::int64_t offset_ = 0;  // where the next read of the source starts
  unsigned char block_[kReadBlockBytes];
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  std::int64_t line_ = 1;
  std::string copy_;  // a field that runs past the end of the block
  bool failed_ = false;
  bool ended_ = false;
  bool utf16_ = false;
  bool bigEndian_ = false;
  bool haveHalf_ = false;
  unsigned half_ = 0;
  bool utf8_ = false;       // UTF-16 is read as UTF-8
  unsigned highUnit_ = 0;   // a high surrogate waiting for its low one; 0 for none
  std::string raw_;         // UTF-16 bytes as read, before they become UTF-8 in the block
  std::size_t rawAt_ = 0;   // the first of them not yet turned
};
