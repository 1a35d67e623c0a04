// What the two sides of the replace (replace_posix.cpp, replace_win32.cpp) share beneath the
// interface of replace.h: the list of pending temporary files, linked through the entries
// themselves so that neither a change nor the walk of whoever ends the process abnormally
// allocates, and the clearing of what the last call said.
#pragma once

#include <string>

#include "platform/replace.h"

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
