// Names and text between the tool's UTF-8 and Windows' UTF-16.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/wide_text_win32.h"

#include <cstdint>

#include "platform/utf8.h"

// ---- Names: WTF-8 <-> UTF-16 ----------------------------------------------------------------
// WideCharToMultiByte would turn an unpaired surrogate into U+FFFD and the name could no longer
// be opened, so both directions are written out here: a lone surrogate becomes the 3-byte form
// of its code unit and comes back as that code unit.

static constexpr wchar_t kReplacementCharacter = 0xFFFD;

static void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}


std::string Utf8FromWide(const wchar_t* text) {
  std::string out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
    const std::uint32_t next = static_cast<std::uint16_t>(text[i + 1]);
    if (IsHighSurrogate(unit) && IsLowSurrogate(next)) {
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
      ++i;
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
}

// Bytes that are not UTF-8 cannot come from the command line; should they appear, each becomes
// U+FFFD, which names no file that the caller meant.
std::wstring WideFromUtf8(const std::string& text) {
  static const std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(lead);
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char byte = static_cast<unsigned char>(text[i + k]);
      valid = (byte & 0xC0) == 0x80;
      code = code << 6 | (byte & 0x3F);
    }
    valid = valid && code >= kSmallest[length] && code <= 0x10FFFF;
    if (!valid) {
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
    i += length;
  }
  return out;
}

std::wstring FullPath(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
  full.resize(length < size ? length : 0);
  return full;
}
