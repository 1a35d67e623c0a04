// A byte source for the list readers' tests that gives its bytes a few at a time.
#pragma once

#include <algorithm>
#include <string>

#include "splice/byte_source.h"

// Bytes in memory given at most `most` bytes a read, as a pipe or a slow share gives them: a
// list read from it never has a whole record in its read block, so every record goes the
// field readers' way.
class TrickleBytes : public MemoryBytes {
 public:
  TrickleBytes(std::string bytes, std::size_t most) : MemoryBytes(std::move(bytes)), most_(most) {}
  std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
    return MemoryBytes::ReadAt(offset, bytes, std::min(count, most_));
  }

 private:
  std::size_t most_;
};
