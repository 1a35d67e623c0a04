#include "splice/list_label.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character at text, or 0 where none starts there: the lead byte's
// length (Utf8SequenceLength) with the second byte's range that rules out overlong forms,
// surrogates and codes past U+10FFFF (RFC 3629's table).
std::size_t CharacterLength(const unsigned char* text, std::size_t size) {
  const std::size_t length = Utf8SequenceLength(text[0]);
  if (length <= 1 || length > size) return length == 1 ? 1 : 0;
  const unsigned char second = text[1];
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (text[0] == 0xE0) low = 0xA0;
  if (text[0] == 0xED) high = 0x9F;
  if (text[0] == 0xF0) low = 0x90;
  if (text[0] == 0xF4) high = 0x8F;
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(text[k])) return 0;
  }
  return length;
}

// How many of the bytes are ASCII from the start, eight at a time while eight are left.
std::size_t AsciiPrefix(const unsigned char* text, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text + i, 8);
    if ((chunk & 0x8080808080808080u) != 0) break;
  }
  while (i < size && text[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool AppendLabelText(std::string& label, const char* text, std::size_t size) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t room = kMaxLabelBytes - std::min(label.size(), kMaxLabelBytes);
    const std::size_t ascii = AsciiPrefix(bytes + at, size - at);
    if (ascii > 0) {
      label.append(text + at, std::min(ascii, room));
      if (ascii > room) return false;
      at += ascii;
      continue;
    }
    const std::size_t length = CharacterLength(bytes + at, size - at);
    const char* character = length > 0 ? text + at : kReplacement;
    const std::size_t bytesOut = length > 0 ? length : sizeof kReplacement - 1;
    if (bytesOut > room) return false;
    label.append(character, bytesOut);
    at += length > 0 ? length : 1;
  }
  return true;
}

std::size_t PutUtf8(std::uint32_t character, unsigned char* out) {
  if (character < 0x80) {
    out[0] = static_cast<unsigned char>(character);
    return 1;
  }
  if (character < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | character >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (character & 0x3F));
    return 2;
  }
  if (character < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | character >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (character >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (character & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | character >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (character >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (character >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (character & 0x3F));
  return 4;
}
