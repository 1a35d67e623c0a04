// The Windows side of the folders: attributes, FindFirstFileW and full paths. Names travel as
// UTF-8 and become UTF-16 for the wide calls.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/folders.h"
#include "platform/wide_text_win32.h"

bool IsFolder(const std::string& name, sSystemError& error) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = LastSystemError();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  error = {ERROR_DIRECTORY};
  return false;
}

bool ListFolder(const std::string& folder, const std::function<void(const std::string&)>& onName,
                sSystemError& error) {
  std::wstring pattern = WideFromUtf8(folder.empty() ? "." : folder);
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    error = LastSystemError();
    // An empty folder still lists "." and ".."; only a drive's root may list nothing at all.
    return error.code == ERROR_FILE_NOT_FOUND;
  }
  do {
    const std::string name = Utf8FromWide(entry.cFileName);
    if (name != "." && name != "..") onName(name);
  } while (FindNextFileW(listing, &entry));
  error = LastSystemError();
  FindClose(listing);
  if (error.code == ERROR_NO_MORE_FILES) {
    error = {};
    return true;
  }
  return false;
}

std::string FullPathOf(const std::string& name) {
  const std::wstring full = FullPath(WideFromUtf8(name));
  return full.empty() ? std::string() : Utf8FromWide(full.c_str());
}
