#include "app/console.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/echo_lines.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "splice/messages.h"

namespace {

// A file or a pipe takes lines in blocks of this size: the echo of a long cut list is millions
// of lines, and a write each would cost more than all the rest of the run.
constexpr std::size_t kBlockBytes = 64 << 10;

// The progress line waits this long before it first shows, so short copies never draw it, and
// is redrawn at most this often.
constexpr double kProgressDelaySeconds = 1.0;
constexpr double kRedrawSeconds = 0.25;

// Text follows the locale, as gettext's programs do: UTF-8 where the locale is UTF-8, on a
// terminal, a pipe and a file alike, and the tool's own Shift_JIS in the C locale and every
// other. A Windows console is given text, which it shows whatever its code page.
eEncoding EncodingFor(eStandardStream stream) {
  if (IsTerminal(stream) && TerminalTakesText()) return eEncoding::kTerminalText;
  return LocaleCharacterSet() == eCharacterSet::kUtf8 ? eEncoding::kUtf8 : eEncoding::kShiftJis;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The Shift_JIS bytes of each character met, kept: a dry run of a long list prints the same few
// dozen characters millions of times, and the converter's call for each one cost more than all
// the rest of the line. A character's bytes are what ShiftJisFromUtf8 gives it alone, which is
// what it gives it within any text.
class ShiftJisCharacters {
 public:
  // Appends the Shift_JIS bytes of the UTF-8 text to out.
  void Append(const std::string& text, std::string& out) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      if (lead < 0x80) {
        out += static_cast<char>(lead);
        ++i;
        continue;
      }
      std::size_t length = Utf8SequenceLength(lead);
      if (length == 0 || i + length > size) {
        out += '?';  // as the converter gives a byte that starts no character
        ++i;
        continue;
      }
      AppendCharacter(text.data() + i, length, out);
      i += length;
    }
  }

 private:
  static constexpr std::size_t kSlots = 1024;

  struct sSlot {
    std::uint32_t key = 0;  // the character's bytes; 0 for an empty slot (no character is NUL)
    char bytes[2] = {};
    std::uint8_t count = 0;
  };

  void AppendCharacter(const char* character, std::size_t length, std::string& out) {
    std::uint32_t key = 0;
    for (std::size_t k = 0; k < length; ++k) {
      key = key << 8 | static_cast<unsigned char>(character[k]);
    }
    sSlot& slot = slots_[(key ^ key >> 11) % kSlots];
    if (slot.key != key) {
      const std::string converted = ShiftJisFromUtf8(std::string(character, length));
      if (converted.size() > sizeof slot.bytes) {  // never for one character: not kept
        out += converted;
        return;
      }
      slot.key = key;
      slot.count = static_cast<std::uint8_t>(converted.size());
      std::copy(converted.begin(), converted.end(), slot.bytes);
    }
    out.append(slot.bytes, slot.count);
  }

  sSlot slots_[kSlots];
};

// The bytes a stream of this encoding takes for the text.
std::string Encoded(const std::string& text, eEncoding encoding) {
  if (encoding != eEncoding::kShiftJis || IsAscii(text)) return text;
  static ShiftJisCharacters characters;
  std::string bytes;
  bytes.reserve(text.size());
  characters.Append(text, bytes);
  return bytes;
}

// Columns a character takes on a terminal, by its lead byte: past ASCII (all of the tool's own
// text is Japanese there) two, and a continuation byte none.
std::size_t ColumnsOfLead(unsigned char byte) {
  if (byte < 0x80) return 1;
  return (byte & 0xC0) != 0x80 ? 2 : 0;
}

// The text cut at a character boundary to fit in the given columns.
std::string ClippedToColumns(const std::string& text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && ColumnsOfLead(static_cast<unsigned char>(text[next])) == 0) ++next;
    const std::size_t width = ColumnsOfLead(static_cast<unsigned char>(text[end]));
    if (used + width > columns) break;
    used += width;
    end = next;
  }
  return text.substr(0, end);
}

std::size_t ColumnsOf(const std::string& text) {
  std::size_t columns = 0;
  for (char c : text) columns += ColumnsOfLead(static_cast<unsigned char>(c));
  return columns;
}

// What clears the status line from the cursor on: ESC [ K where the terminal takes it, else
// blanks over the line drawn last (the Windows console without virtual-terminal sequences).
constexpr char kClearToLineEnd[] = "\x1b[K";

}  // namespace

Console::Console()
    : output_{eStandardStream::kOutput, IsTerminal(eStandardStream::kOutput),
              EncodingFor(eStandardStream::kOutput), std::string()},
      error_{eStandardStream::kError, IsTerminal(eStandardStream::kError),
             EncodingFor(eStandardStream::kError), std::string()},
      statusShown_(error_.terminal && TerminalRedrawsLines(eStandardStream::kError)),
      statusClears_(statusShown_ && TerminalClearsToLineEnd(eStandardStream::kError)) {
  output_.held.reserve(kBlockBytes);
  // The converter is made now, while memory is plentiful: the message of a run that ran out of
  // memory must still come out in Shift_JIS.
  ShiftJisFromUtf8("。");
}

Console::~Console() { Flush(); }

void Console::Line(const std::string& text) { Write(*lines_, text); }

void Console::Echo(const SpanList& spans) {
  // The echo is ASCII, which every encoding leaves as it is.
  MakeEchoBlocks(spans, [this](const char* text, std::size_t size) { EncodedLines(text, size); });
}

std::string Console::EncodedText(const std::string& text) {
  return Encoded(text, lines_->encoding);
}

void Console::EncodedLines(const char* bytes, std::size_t size) {
  if (!lines_->terminal) {
    // Long runs of lines come in blocks of their own: one of half a block or more goes out as
    // it is, after what the block holds, rather than being copied into it first.
    if (size < kBlockBytes / 2) {
      Hold(*lines_, bytes, size);
    } else {
      Send(*lines_);
      WriteStreamBytes(lines_->which, bytes, size);
    }
    return;
  }
  // A terminal shows each line as it comes.
  const char* const end = bytes + size;
  while (bytes != end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(bytes, '\n', end - bytes));
    const char* const next = lineEnd == nullptr ? end : lineEnd + 1;
    EraseStatus();
    if (lines_->encoding == eEncoding::kTerminalText) {
      WriteTerminalText(lines_->which, std::string(bytes, next));
    } else {
      WriteStreamBytes(lines_->which, bytes, static_cast<std::size_t>(next - bytes));
    }
    bytes = next;
  }
}

void Console::Diagnostic(const std::string& text) {
  // Standard output goes first, so that where both streams meet (a terminal, 2>&1) the lines
  // stand in the order they were made.
  Send(output_);
  Write(error_, text);
  Send(error_);
}

// Messages are best effort: a closed console must not change what the job does with its files,
// so failed writes here are not acted on.
void Console::Write(sStream& stream, const std::string& text) {
  if (!stream.terminal) {
    const std::string bytes = Encoded(text, stream.encoding);
    Hold(stream, bytes.data(), bytes.size());
    Hold(stream, "\n", 1);
    return;
  }
  EraseStatus();
  if (stream.encoding == eEncoding::kTerminalText) {
    WriteTerminalText(stream.which, text + "\n");
    return;
  }
  const std::string bytes = Encoded(text, stream.encoding) + "\n";
  WriteStreamBytes(stream.which, bytes.data(), bytes.size());
}

// Appends to the block, writing out each block as it fills: every write is a whole block but
// the last.
void Console::Hold(sStream& stream, const char* bytes, std::size_t size) {
  while (size > 0) {
    const std::size_t room = kBlockBytes - stream.held.size();
    const std::size_t taken = std::min(room, size);
    stream.held.append(bytes, taken);
    bytes += taken;
    size -= taken;
    if (stream.held.size() == kBlockBytes) Send(stream);
  }
}

void Console::Send(sStream& stream) {
  if (stream.held.empty()) return;
  WriteStreamBytes(stream.which, stream.held.data(), stream.held.size());
  stream.held.clear();
}

void Console::Flush() {
  Send(output_);
  Send(error_);
}

void Console::WaitForOneByte() {
  EraseStatus();
  Flush();
  if (StandardInputIsTerminal() && !lines_->terminal) return;
  ReadOneInputByte();
}

void Console::Progress(std::int64_t done, std::int64_t total) {
  if (!statusShown_) return;
  const double now = MonotonicSeconds();
  if (progressStart_ < 0) {
    progressStart_ = now;
    return;
  }
  if (now - progressStart_ < kProgressDelaySeconds || now - lastDrawn_ < kRedrawSeconds) return;
  lastDrawn_ = now;
  ShowStatus(ProgressText(done, total, now - progressStart_));
}

void Console::EndProgress() {
  EraseStatus();
  progressStart_ = -1;
}

// Draws the status line over the last one: back to the line's start, the text clipped to one
// column less than the terminal's width (a character in the last column makes many terminals
// wrap), then what clears the rest of a longer line drawn before.
void Console::ShowStatus(const std::string& text) {
  Send(output_);
  const std::size_t width = TerminalColumns(error_.which);
  const std::string shown = width > 1 ? ClippedToColumns(text, width - 1) : text;
  const std::size_t columns = ColumnsOf(shown);
  std::string line = "\r" + shown;
  if (statusClears_) {
    line += kClearToLineEnd;
  } else if (statusColumns_ > columns) {
    line += std::string(statusColumns_ - columns, ' ');
  }
  WriteStatus(line);
  statusColumns_ = std::max<std::size_t>(columns, 1);
}

void Console::EraseStatus() {
  if (statusColumns_ == 0) return;
  WriteStatus(statusClears_ ? std::string("\r") + kClearToLineEnd
                            : "\r" + std::string(statusColumns_, ' ') + "\r");
  statusColumns_ = 0;
}

void Console::WriteStatus(const std::string& text) {
  if (error_.encoding == eEncoding::kTerminalText) {
    WriteTerminalText(error_.which, text);
  } else {
    const std::string bytes = Encoded(text, error_.encoding);
    WriteStreamBytes(error_.which, bytes.data(), bytes.size());
  }
}

std::string ProgressText(std::int64_t done, std::int64_t total, double seconds) {
  const double megabyte = 1e6;
  const double doneMb = static_cast<double>(done) / megabyte;
  const double totalMb = static_cast<double>(total) / megabyte;
  const double rate = seconds > 0 ? doneMb / seconds : 0;
  const int percent = total > 0 ? static_cast<int>(100.0 * static_cast<double>(done) /
                                                   static_cast<double>(total))
                                : 0;
  char figures[128];
  std::snprintf(figures, sizeof figures, " %.1f / %.1f MB (%d%%)", doneMb, totalMb, percent);
  std::string text = std::string(UiText(kUiProgressWriting)) + figures;
  if (rate > 0 && total >= done) {
    const long left = static_cast<long>((totalMb - doneMb) / rate + 0.5);
    char rest[96];
    std::snprintf(rest, sizeof rest, "  %.1f MB/s  ", rate);
    char time[48];
    std::snprintf(time, sizeof time, " %ld:%02ld", left / 60, left % 60);
    text += rest + std::string(UiText(kUiProgressLeft)) + time;
  }
  return text;
}
