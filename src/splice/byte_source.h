// Where the header and cut-list readers take their bytes from: a file through the platform, or
// bytes in memory, so that tests and fuzz targets need no temporary file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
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

// The bytes of a stream (a pipe, a FIFO, standard input), read once from its start: reads come
// in order, each at the offset where the one before ended, as a list's reader asks for them.
// Its size is not known.
class StreamBytes : public ByteSource {
 public:
  explicit StreamBytes(std::FILE* stream) : stream_(stream) {}

  std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
    // A stream goes one way: a read anywhere but where the last one ended is a reader's fault.
    if (offset != next_) {
      error_ = ReadFailureError();
      return -1;
    }
    const std::int64_t got = ::ReadNext(stream_, bytes, count, error_);
    if (got > 0) next_ += got;
    return got;
  }

  std::int64_t Size() const override { return 0; }

  sSystemError LastError() const override { return error_; }

 private:
  std::FILE* stream_;
  std::int64_t next_ = 0;
  sSystemError error_;
};

// A source read through one block of its bytes: small reads near each other (the headers of a
// chunk list of many small chunks) cost one read of the source a block, not one each. A read
// of half a block or more goes to the source as it is. The bytes and the ends are the source's
// own: a read past the block's end refills it from the read's offset. A read error in the
// block is one, even past the bytes asked for: a file that cannot be read there is damaged
// where a span may well need it, and reading it again would be a retry.
class BlockBytes : public ByteSource {
 public:
  explicit BlockBytes(ByteSource& source) : source_(source), block_(new unsigned char[kBlockBytes]) {}

  std::int64_t ReadAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
    if (count >= kBlockBytes / 2) return source_.ReadAt(offset, bytes, count);
    if (!Holds(offset, static_cast<std::int64_t>(count))) {
      const std::int64_t got = source_.ReadAt(offset, block_.get(), kBlockBytes);
      if (got < 0) return -1;
      blockAt_ = offset;
      blockSize_ = got;
      filled_ = true;
    }
    const std::int64_t taken =
        std::min<std::int64_t>(blockAt_ + blockSize_ - offset, static_cast<std::int64_t>(count));
    if (taken <= 0) return 0;
    std::memcpy(bytes, block_.get() + (offset - blockAt_), static_cast<std::size_t>(taken));
    return taken;
  }

  std::int64_t Size() const override { return source_.Size(); }

  sSystemError LastError() const override { return source_.LastError(); }

 private:
  static constexpr std::size_t kBlockBytes = 64 << 10;

  ByteSource& source_;
  std::unique_ptr<unsigned char[]> block_;
  // Whether the block answers a read of count bytes at offset: it holds them all, or it ended
  // short at the source's end and the read starts within it (and so ends where it ends).
  bool Holds(std::int64_t offset, std::int64_t count) const {
    if (!filled_ || offset < blockAt_ || offset > blockAt_ + blockSize_) return false;
    const bool endedShort = blockSize_ < static_cast<std::int64_t>(kBlockBytes);
    return offset + count <= blockAt_ + blockSize_ || endedShort;
  }

  std::int64_t blockAt_ = 0;
  std::int64_t blockSize_ = 0;
  bool filled_ = false;
};
