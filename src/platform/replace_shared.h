// What the two sides of the replace (replace_posix.cpp, replace_win32.cpp) share beneath the
// interface of replace.h: the list of pending temporary files, linked through the entries
// themselves so that neither a change nor the walk of whoever ends the process abnormally
// allocates, and the clearing of what the last call said.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/replace.h"
#include "platform/temporary_name.h"

// A temporary file's place in the list. Each side changes the list only while its walker is
// kept out (POSIX: the ending signals held; Windows: under the list's lock).
struct sPendingEntry {
  bool pending = false;
  sPendingEntry* next = nullptr;
  sPendingEntry* previous = nullptr;
};

// Puts the entry first in the list that starts at first.
inline void AddPending(sPendingEntry*& first, sPendingEntry& entry) {
  entry.previous = nullptr;
  entry.next = first;
  if (first != nullptr) first->previous = &entry;
  first = &entry;
  entry.pending = true;
}

// Takes the entry out of the list; nothing for one not in it.
inline void DropPending(sPendingEntry*& first, sPendingEntry& entry) {
  if (!entry.pending) return;
  if (entry.previous != nullptr) entry.previous->next = entry.next;
  if (entry.next != nullptr) entry.next->previous = entry.previous;
  if (first == &entry) first = entry.next;
  entry.pending = false;
}

// Clears what the replacement's last call said, before a call about name.
void ClearOutcome(sReplacement& replacement, const std::string& name);

// Makes a replacement ready to begin anew: one still pending is abandoned first.
void ReadyToBegin(sReplacement& replacement, const std::string& finalName);

// Clears what every member's last call said, before their commit.
void ClearOutcomes(const ReplacementSet& set);

// ---- The record a set's lock file holds -----------------------------------------------------
// The last part of each member's temporary name, each followed by a NUL (no name holds one).

// Writes the record of the members, lastPartOf(finalName) for each, through write(bytes, count)
// in blocks of 64 KiB; false as soon as a write fails.
template <typename LastPartOf, typename Write>
bool WriteSetRecord(const std::vector<std::string>& finalNames, LastPartOf lastPartOf,
                    Write write) {
  std::string block;
  for (const std::string& finalName : finalNames) {
    block += lastPartOf(finalName);
    block += '\0';
    if (block.size() >= (64 << 10)) {
      if (!write(block.data(), block.size())) return false;
      block.clear();
    }
  }
  return block.empty() || write(block.data(), block.size());
}

// Hands onName each part of a lock file's record, read through read(buffer, size) (the bytes
// read; 0 at the end or on a failure), that names a temporary file beside the lock: a last part
// without any of separators that ends as every temporary file's name does. Anything else in a
// record (which a file another user put there could hold) is passed over.
template <typename Read, typename OnName>
void ForEachRecordedTemporary(const char* separators, Read read, OnName onName) {
  std::string part;
  char block[64 << 10];
  for (std::size_t got; (got = read(block, sizeof block)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      if (block[i] != '\0') {
        if (part.size() < 4096) part += block[i];
        continue;
      }
      if (part.find_first_of(separators) == std::string::npos &&
          part.size() > kTemporarySuffixUnits &&
          part.compare(part.size() - kTemporarySuffixUnits, kTemporarySuffixUnits,
                       kTemporarySuffix) == 0) {
        onName(part);
      }
      part.clear();
    }
  }
}
