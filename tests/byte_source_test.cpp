// A source read a block at a time gives every read the bytes and the end the source itself
// gives it, wherever the reads fall, and a read error where the source has one.
#include "splice/byte_source.h"

#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

TEST(BlockBytes, ReadsWhatTheSourceHoldsWhereverTheReadsFall) {
  std::mt19937 random(7);
  for (const std::size_t size : {0u, 10u, 65535u, 65536u, 65537u, 200000u}) {
    const Bytes bytes = CountingBytes(size);
    MemoryBytes plain(bytes);
    MemoryBytes source(bytes);
    BlockBytes blocks(source);
    EXPECT_EQ(blocks.Size(), plain.Size());
    std::int64_t at = 0;
    for (int i = 0; i < 5000; ++i) {
      // Mostly walks forward by small steps, as a chunk walk does; now and then a jump or a
      // read of a block or more.
      const int kind = static_cast<int>(random() % 10);
      if (kind == 0) at = static_cast<std::int64_t>(random() % (size + 100));
      const std::size_t count = kind == 1 ? 32768 + random() % 70000 : random() % 64;
      unsigned char expected[140000];
      unsigned char got[140000];
      const std::int64_t want = plain.ReadAt(at, expected, count);
      ASSERT_EQ(blocks.ReadAt(at, got, count), want) << size << " at " << at << " count " << count;
      ASSERT_EQ(Bytes(reinterpret_cast<char*>(got), static_cast<std::size_t>(want > 0 ? want : 0)),
                Bytes(reinterpret_cast<char*>(expected), static_cast<std::size_t>(want > 0 ? want : 0)));
      at += static_cast<std::int64_t>(random() % 40);
    }
  }
}

// A read error of the source, in the block a read needs, is the read's.
TEST(BlockBytes, AReadErrorOfTheSourceIsOne) {
  const Bytes bytes = CountingBytes(150000);
  MemoryBytes source(bytes, 100000);
  BlockBytes blocks(source);
  unsigned char got[16];
  EXPECT_EQ(blocks.ReadAt(0, got, 16), 16);
  EXPECT_EQ(blocks.ReadAt(99990, got, 16), -1);
  EXPECT_EQ(blocks.LastError().code, ReadFailureError().code);
}
