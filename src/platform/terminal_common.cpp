#include "platform/terminal_shared.h"

std::vector<std::string> LanguageListEntries(const std::string& list) {
  std::vector<std::string> entries;
  for (std::string::size_type at = 0; at <= list.size();) {
    std::string::size_type colon = list.find(':', at);
    if (colon == std::string::npos) colon = list.size();
    if (colon > at) entries.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
  return entries;
}
