// Where the header and cut-list readers take their bytes from: a file through the platform, or
// bytes in memory, so that tests and fuzz targets need no temporary file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/files.h"

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to count bytes at offset into bytes; no other read is disturbed. Returns how many
  // were read, short only at the end of the source, or -1 on a read error.
  virtual std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) = 0;

  // How many bytes the source holds.
  virtual std::int64_t Size() const = 0;

  // Why the last read failed, as the system said it; none when no read has failed.
  virtual sSystemError LastError() const = 0;
};

// Bytes in memory. A source made with failAt fails every read that reaches that offset, with
// EIO's meaning, the way a bad disk or a dropped network share fails after some good bytes.
class MemoryBytes : public ByteSource {
 public:
  explicit MemoryBytes(std::string bytes,
                       std::int64_t failAt = std::numeric_limits<std::int64_t>::max())
      : bytes_(std::move(bytes)), failAt_(failAt) {}

  std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
    const std::int64_t size = Size();
    if (offset < 0) return -1;
    const std::int64_t end = std::min(size, offset + static_cast<std::int64_t>(count));
    if (end > failAt_ || (offset >= failAt_ && count > 0)) {
      failed_ = true;
      return -1;
    }
    if (offset >= end) return 0;
    std::memcpy(bytes, bytes_.data() + offset, static_cast<std::size_t>(end - offset));
    return end - offset;
  }

  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  sSystemError LastError() const override { return failed_ ? ReadFailureError() : sSystemError(); }

 private:
  std::string bytes_;
  std::int64_t failAt_;
  bool failed_ = false;
};

// The bytes of an open file, read at offsets; the stream's own position is never used.
class FileBytes : public ByteSource {
 public:
  // The size is asked once, here. Where the system cannot tell it, nothing of the file is known:
  // every read fails with the reason the size query gave, so that a readable file is never
  // taken for an empty one.
  explicit FileBytes(std::FILE* file) : file_(file) {
    sizeKnown_ = FileByteSize(file, size_, error_);
  }

  std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
    if (!sizeKnown_) return -1;
    return ::ReadAt(file_, offset, bytes, count, error_);
  }

  std::int64_t Size() const override { return size_; }

  sSystemError LastError() const override { return error_; }

 private:
  std::FILE* file_;
  std::int64_t size_ = 0;
  bool sizeKnown_ = false;
  sSystemError error_;
};
