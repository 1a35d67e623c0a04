// Little-endian integer codecs: RIFF stores every integer that way, whatever the host does.
#pragma once

#include <cstdint>

// Each byte is widened before its shift, since 0x80 or more shifted by 24 would overflow a signed
// int. The bytes 78 56 34 12 give 0x12345678.
inline std::uint32_t ReadLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The bytes promote to int, which holds the largest result, 0xFFFF, so no cast is needed before
// the shift.
inline std::uint16_t ReadLe16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void PutLe32(unsigned char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
  bytes[2] = static_cast<unsigned char>(value >> 16);
  bytes[3] = static_cast<unsigned char>(value >> 24);
}

inline void PutLe16(unsigned char* bytes, std::uint16_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline std::uint64_t ReadLe64(const unsigned char* bytes) {
  // The low half comes first; the high half is widened before its shift, as shifting a 32-bit
  // value by 32 is undefined.
  return static_cast<std::uint64_t>(ReadLe32(bytes)) |
         static_cast<std::uint64_t>(ReadLe32(bytes + 4)) << 32;
}

inline void PutLe64(unsigned char* bytes, std::uint64_t value) {
  PutLe32(bytes, static_cast<std::uint32_t>(value));
  PutLe32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}
