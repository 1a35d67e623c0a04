// A read-only view of a file's bytes in memory, for copying many small pieces out of it with no
// system call each, as random spans a few frames long need: a read a span made the call most of
// such a list's cost. Like the other platform headers, this includes nothing else of the
// project. mapping_posix.cpp and mapping_win32.cpp each implement all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/system_error.h"

// What MapFileView made; empty where nothing is mapped.
struct sFileView {
  const unsigned char* bytes = nullptr;  // the file's byte at offset
  std::int64_t offset = 0;
  std::int64_t count = 0;
  void* mapped = nullptr;  // the system's own address and length of the mapping
  std::size_t mappedBytes = 0;
};

// Maps count bytes of the file from offset for reading. False, with view empty, where the
// system cannot (Windows: the view is not used, as a file that shrinks under it could not be
// caught there; a file system that cannot map; an address space too small).
bool MapFileView(std::FILE* stream, std::int64_t offset, std::int64_t count, sFileView& view);

// Unmaps the view; an empty one is left as it is.
void UnmapFileView(sFileView& view);

// Copies count bytes at offset (of the file) from the view into out. A file that has shrunk
// under the view since it was mapped has no bytes there any more: the system's fault on
// touching them (SIGBUS) is caught, and the copy returns false with EIO as error, as a short
// read of the same bytes would have failed.
bool CopyFromView(const sFileView& view, std::int64_t offset, unsigned char* out,
                  std::size_t count, sSystemError& error);
