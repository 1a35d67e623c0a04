// The Windows side of comparing names: full paths, without regard to case, as NTFS compares.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/files.h"
#include "platform/wide_text_win32.h"

namespace {

std::wstring FullPathOf(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
  full.resize(length < size ? length : 0);
  return full;
}

}  // namespace

bool NamesTheSameEntry(const std::string& first, const std::string& second) {
  const std::wstring a = FullPathOf(first);
  const std::wstring b = FullPathOf(second);
  return !a.empty() &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
