// The POSIX side of comparing names: folders by their real paths, names as bytes.
#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "platform/files.h"

namespace {

struct sFolderAndName {
  std::string folder;  // the folder's real path
  std::string name;    // the last part as given
  bool resolved = false;
};

sFolderAndName Split(const std::string& path) {
  sFolderAndName split;
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  split.name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  if (real) {
    split.folder = real.get();
    split.resolved = true;
  }
  return split;
}

}  // namespace

bool NamesTheSameEntry(const std::string& first, const std::string& second) {
  const sFolderAndName a = Split(first);
  const sFolderAndName b = Split(second);
  // "." and ".." as a last part name a folder, never a file that could be replaced.
  return a.resolved && b.resolved && a.folder == b.folder && a.name == b.name;
}
