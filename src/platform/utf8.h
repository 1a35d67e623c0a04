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
