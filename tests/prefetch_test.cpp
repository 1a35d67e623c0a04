// Reading ahead, on real files: a cache-only read gives the file's own bytes or says it cannot,
// and a file dropped from the cache reads short that way until it is read ahead.
#include "platform/prefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "test_support.h"

namespace {

// Bytes of noise, so that a read from the wrong place shows.
Bytes Noise(std::size_t count) {
  Bytes bytes(count, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  return bytes;
}

// Asks the system to drop the file's pages from its cache, by coreutils alone: sync writes them
// out, and dd's nocache flag advises that they are not needed. False where that cannot be done
// (no POSIX shell, no such dd).
bool DropFromCache(const std::string& path) {
  return RunShell("sync '" + path + "' && dd if='" + path +
                  "' iflag=nocache count=0 status=none 2>/dev/null") == 0;
}

// A file of count bytes of noise, written, dropped from the cache and opened, which a cache-only
// read then finds not there; skipped says why not where that cannot be had here.
struct sDroppedFile {
  explicit sDroppedFile(std::size_t count) : bytes(Noise(count)) {
    WriteFileBytes(dir / "in", bytes);
    if (!DropFromCache(dir / "in")) {
      skipped = "no sync and dd to drop the file's pages";
      return;
    }
    sSystemError error;
    stream = OpenRegularFileForReading(dir / "in", error);
    if (!stream) {
      skipped = "the file cannot be opened";
      return;
    }
    std::vector<unsigned char> read(bytes.size());
    const std::int64_t cold = ReadCachedAt(stream.get(), 0, read.data(), read.size());
    if (cold < 0) skipped = "this system cannot read from its cache alone";
    if (cold == static_cast<std::int64_t>(read.size())) {
      skipped = "the file system kept the pages (tmpfs?)";
    }
  }

  TempDir dir;
  Bytes bytes;
  FileStream stream;
  std::string skipped;
};

}  // namespace

TEST(ReadCachedAt, GivesTheFilesBytesOrSaysItCannot) {
  TempDir dir;
  const Bytes bytes = Noise(300000);
  WriteFileBytes(dir / "in", bytes);
  sSystemError error;
  FileStream stream = OpenRegularFileForReading(dir / "in", error);
  ASSERT_TRUE(stream);
  for (const std::int64_t offset : {0, 1, 4095, 4096, 123457, 299990, 300000}) {
    unsigned char read[20000];
    const std::int64_t got = ReadCachedAt(stream.get(), offset, read, sizeof read);
    if (got < 0) continue;  // this system cannot read from its cache alone
    // Just written, the file is in the cache: everything up to the end of the file is there.
    ASSERT_EQ(got, std::min<std::int64_t>(sizeof read, 300000 - offset)) << offset;
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(read), static_cast<std::size_t>(got)),
              bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(got)))
        << offset;
  }
  const std::int64_t piece = ReadAheadPieceBytes(stream.get());
  EXPECT_GE(piece, 0);
  EXPECT_EQ(piece % 1024, 0) << "sysfs gives KiB";
}

TEST(ReadCachedAt, ReadsShortOnAFileDroppedFromTheCacheUntilItIsReadAhead) {
  sDroppedFile file(4 << 20);
  if (!file.skipped.empty()) GTEST_SKIP() << file.skipped;
  const Bytes& bytes = file.bytes;
  std::vector<unsigned char> read(bytes.size());
  // The request reads at most a piece at once; it is asked for piece by piece, as the copy
  // does, and the disk is given some seconds to bring everything in.
  const std::int64_t piece =
      std::max<std::int64_t>(ReadAheadPieceBytes(file.stream.get()), 128 << 10);
  for (std::int64_t at = 0; at < static_cast<std::int64_t>(read.size()); at += piece) {
    StartReadAhead(file.stream.get(), at, piece);
  }
  std::int64_t warm = 0;
  for (int wait = 0; wait < 100 && warm != static_cast<std::int64_t>(read.size()); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    warm = ReadCachedAt(file.stream.get(), 0, read.data(), read.size());
  }
  ASSERT_EQ(warm, static_cast<std::int64_t>(read.size())) << "read ahead into the cache";
  EXPECT_TRUE(Bytes(read.begin(), read.end()) == bytes);
}

TEST(ReadIntoCache, LeavesTheRangeInTheCacheWhenItReturns) {
  sDroppedFile file(4 << 20);
  if (!file.skipped.empty()) GTEST_SKIP() << file.skipped;
  const Bytes& bytes = file.bytes;
  std::vector<unsigned char> read(bytes.size());
  // A range inside the file, and one that runs past its end, which reads up to the end.
  const std::int64_t from = 1 << 20;
  if (!ReadIntoCache(file.stream.get(), from, 2 << 20)) GTEST_SKIP() << "no such read here";
  ASSERT_TRUE(ReadIntoCache(file.stream.get(), 3 << 20, 8 << 20));
  const std::int64_t warm = ReadCachedAt(file.stream.get(), from, read.data(), read.size());
  ASSERT_EQ(warm, static_cast<std::int64_t>(bytes.size()) - from) << "in the cache on return";
  EXPECT_TRUE(Bytes(read.begin(), read.begin() + warm) == bytes.substr(from));
}

// A cold input is read ahead batch by batch; the output must be the one the warm input gives,
// byte for byte, for spans far apart (each read alone, in batches), nearby ones (sharing
// reads) and large ones, past a batch's count of spans.
TEST(ColdInput, SplicesTheBytesAWarmInputGives) {
  TempDir dir;
  sFixtureFormat f;
  f.sampleRate = 1024;
  f.byteRate = 4096;
  const Bytes audio = Noise(24 << 20);
  WriteFileBytes(dir / "in.wav", MakeWave(f, audio));
  std::string cutList;
  std::uint32_t state = 7;
  const auto next = [&state](std::uint32_t range) {
    return (state = state * 1103515245u + 12345u) % range;
  };
  Bytes body;
  const auto add = [&](std::uint32_t from, std::uint32_t frames) {
    char line[64];  // whole frames at 1024 Hz are exact in binary, and so in %.17g
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", from / 1024.0, (from + frames) / 1024.0);
    cutList += line;
    body += audio.substr(from * 4u, frames * 4u);
  };
  for (int i = 0; i < 70000; ++i) add(next(6000000), 1 + next(40));              // far apart
  for (std::uint32_t i = 0; i < 3000; ++i) add(1000000 + 13 * i, 1 + next(10));  // nearby
  for (int i = 0; i < 5; ++i) add(next(5000000), 200000 + next(100000));         // large
  WriteFileBytes(dir / "in.ktl", cutList);
  if (!DropFromCache(dir / "in.wav")) GTEST_SKIP() << "no sync and dd to drop the file's pages";
  const sRunResult cold = RunKutsel(dir, "in.wav");
  EXPECT_EQ(cold.exitCode, 0);
  const Bytes output = ReadFileBytes(dir / "in_kt.wav");
  ASSERT_EQ(output.size(), 44 + body.size());
  EXPECT_TRUE(output.substr(44) == body);
}
