// The Windows side's conversions between the tool's UTF-8 (WTF-8, so that a lone surrogate in a
// Windows name survives the trip) and the UTF-16 of the wide calls; shared by its files, process
// and console units.
#pragma once

#include <cstdint>
#include <string>

inline bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A null-terminated UTF-16 text as WTF-8.
std::string Utf8FromWide(const wchar_t* text);

// WTF-8 as UTF-16; a byte that is not part of a character becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);

// The name's full path (GetFullPathNameW), as the length limits and name comparisons count it;
// empty when there is none.
std::wstring FullPath(const std::wstring& name);
