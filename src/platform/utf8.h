// The one rule both sides of the platform layer need for reading UTF-8 byte by byte.
#pragma once

#include <cstddef>

// Bytes in a UTF-8 sequence that starts with this lead byte, or 0 for a byte that cannot lead
// one (a continuation byte, an overlong lead C0/C1, or F5 and above, past U+10FFFF).
inline std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the two bytes at text are U+0080 to U+009F, the C1 controls: a terminal takes some of
// them (U+009B, CSI) as the start of a command, so no name or label shows them as they are.
inline bool IsC1Control(const char* text, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
         static_cast<unsigned char>(text[1]) >= 0x80 && static_cast<unsigned char>(text[1]) <= 0x9F;
}
