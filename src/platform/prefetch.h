// Reading ahead of a copy whose input may not be in the system's cache: a read that takes only
// what the cache holds, telling a cold input from a warm one at no extra cost, and a request to
// start reading what will be needed soon, so that the disk works on many ranges at once rather
// than on one read after another. Both are advice to the system: a copy that gets nothing from
// them reads the same bytes. Like the other platform headers, this includes nothing else of the project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads up to count bytes at offset as ReadAt does, but only what the system's cache holds,
// without waiting for the disk (Linux: preadv2 with RWF_NOWAIT). Returns the bytes read, fewer
// than count (0 included) where the rest is not in the cache; -1 where the system cannot read
// this way, and on a read error, which ReadAt then meets and reports.
std::int64_t ReadCachedAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes,
                          std::size_t count);

// Asks the system to start reading count bytes of the file at offset into its cache and
// returns without waiting for them (posix_fadvise with POSIX_FADV_WILLNEED); nothing where the
// system has no such request.
void StartReadAhead(std::FILE* stream, std::int64_t offset, std::int64_t count);

// Reads count bytes of the file at offset into the system's cache and returns once they are
// there, without copying them out (Linux: sendfile to /dev/null, which reads as a plain read in
// order does). False where the system cannot read this way; StartReadAhead then asks instead.
bool ReadIntoCache(std::FILE* stream, std::int64_t offset, std::int64_t count);

// The most bytes one StartReadAhead reads on this file's device: Linux reads no more at once
// than the larger of the device's read-ahead and its largest request (from sysfs). 0 where it
// is not known.
std::int64_t ReadAheadPieceBytes(std::FILE* stream);
