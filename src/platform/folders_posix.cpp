// The POSIX side of the folders: stat, readdir and realpath.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "platform/folders.h"

bool IsFolder(const std::string& name, sSystemError& error) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) {
    error = {errno};
    return false;
  }
  if (S_ISDIR(info.st_mode)) return true;
  error = {ENOTDIR};
  return false;
}

bool ListFolder(const std::string& folder, const std::function<void(const std::string&)>& onName,
                sSystemError& error) {
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) {
    error = {errno};
    return false;
  }
  int failure = 0;
  for (;;) {
    // readdir says an error only through errno, which it leaves alone at the end.
    errno = 0;
    const struct dirent* entry = readdir(listing);
    if (entry == nullptr) {
      failure = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") onName(name);
  }
  closedir(listing);
  if (failure != 0) {
    error = {failure};
    return false;
  }
  return true;
}

std::string FullPathOf(const std::string& name) {
  const std::string::size_type slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  if (!real) return "";
  std::string full = real.get();
  if (full.empty() || full.back() != '/') full += '/';
  return full + (slash == std::string::npos ? name : name.substr(slash + 1));
}
