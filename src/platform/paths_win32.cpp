// The Windows side of comparing names: full paths, without regard to case, as NTFS compares.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/files.h"
#include "platform/wide_text_win32.h"

bool NamesTheSameEntry(const std::string& first, const std::string& second) {
  const std::wstring a = FullPath(WideFromUtf8(first));
  const std::wstring b = FullPath(WideFromUtf8(second));
  return !a.empty() &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
