// A record's label as the forms whose labels are text keep it: UTF-8, bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A label keeps at most this much of its text, as a field does, so that a list of huge labels
// costs no more memory than one of short ones.
constexpr std::size_t kMaxLabelBytes = 64 << 10;

// Appends the text to the label as UTF-8: each byte that starts no UTF-8 character (a stray
// continuation byte, an overlong form, a surrogate, a code past U+10FFFF, a sequence cut short)
// becomes U+FFFD, and the label stops growing at kMaxLabelBytes, cut before a character that
// would pass it. Returns false where some of the text did not fit.
bool AppendLabelText(std::string& label, const char* text, std::size_t size);

// Writes the character (at most U+10FFFF) as UTF-8 at out, which has room for four bytes;
// returns the bytes written.
std::size_t PutUtf8(std::uint32_t character, unsigned char* out);
