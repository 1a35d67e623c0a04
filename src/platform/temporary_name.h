// The name of the temporary file an output is written under, beside it where a rename can reach
// it: one rule for both sides of the platform, over the units each side's names are made of
// (bytes on POSIX, UTF-16 units on Windows) and the longest last part each side measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// What every temporary file's name ends in.
constexpr char kTemporarySuffix[] = ".kutsel-tmp";
constexpr std::size_t kTemporarySuffixUnits = sizeof kTemporarySuffix - 1;

// What the lock file of a set of outputs (replace.h: sSetLock) ends in.
constexpr char kSetLockSuffix[] = ".kutsel-lock";

// A dot and eight hexadecimal digits of the hash go before the suffix of a shortened name.
constexpr std::size_t kNameMarkUnits = 9;

// FNV-1a (32 bits) of the units: a short mark that tells two shortened names apart.
template <typename Unit>
std::uint32_t NameHash(const Unit* units, std::size_t count) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i) {
    hash = (hash ^ static_cast<std::make_unsigned_t<Unit>>(units[i])) * 16777619u;
  }
  return hash;
}

// What the name is where the folder's limit leaves no room for even one unit of the output's
// part beside the mark and the suffix. No name fits there, so the create fails as too long
// either way; each side keeps the name it has always tried.
enum class eNoRoom { kKeepOneUnit, kWholeName };

// The temporary file's name for finalName, whose last part starts at partStart, in a folder that
// allows last parts of at most longest units (0 or less: no limit is known): finalName and the
// suffix (kTemporarySuffix unless another, ASCII, is given). Where that would pass the limit, the
// last part is cut so that the name is exactly as long as the limit allows, and a dot and eight
// lowercase hexadecimal digits of the whole last part's hash go before the suffix, so that two
// long names that begin alike still get names of their own. The cut moves back one unit where
// continues(unit) says the unit after it continues a character begun before it.
template <typename Unit, typename Continues>
std::basic_string<Unit> TemporaryNameWithin(const std::basic_string<Unit>& finalName,
                                            std::size_t partStart, long long longest,
                                            eNoRoom noRoom, Continues continues,
                                            const char* suffixText = kTemporarySuffix) {
  const std::size_t suffixUnits = std::char_traits<char>::length(suffixText);
  std::basic_string<Unit> suffix(suffixText, suffixText + suffixUnits);
  const std::size_t part = finalName.size() - partStart;
  const std::size_t shortened = kNameMarkUnits + suffixUnits;
  if (longest <= 0 || part + suffixUnits <= static_cast<std::size_t>(longest)) {
    return finalName + suffix;
  }
  std::size_t keep = 1;
  if (static_cast<std::size_t>(longest) > shortened) {
    keep = static_cast<std::size_t>(longest) - shortened;
  } else if (noRoom == eNoRoom::kWholeName) {
    return finalName + suffix;
  }
  std::size_t cut = partStart + keep < finalName.size() ? partStart + keep : finalName.size();
  if (cut < finalName.size() && continues(finalName[cut]) && cut > partStart + 1) --cut;
  static const char kDigits[] = "0123456789abcdef";
  const std::uint32_t hash = NameHash(finalName.data() + partStart, part);
  std::basic_string<Unit> mark(1, Unit('.'));
  for (int shift = 28; shift >= 0; shift -= 4) mark += Unit(kDigits[(hash >> shift) & 0xF]);
  return finalName.substr(0, cut) + mark + suffix;
}
