// What both sides of the terminal share, for their own use only.
#pragma once

#include <string>
#include <vector>

// The entries of a LANGUAGE list ("fr:en:ja"), in order, empty ones left out.
std::vector<std::string> LanguageListEntries(const std::string& list);
