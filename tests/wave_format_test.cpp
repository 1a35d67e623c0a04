// The format rules: where the audio ends, signed fields.
#include "splice/wave_format.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(WaveFormatRules, AudioBounds) {
  const std::int64_t kFiveGiB = std::int64_t{5} << 30;
  EXPECT_EQ(AudioByteCount(100, 400), 100) << "declared size inside the file";
  EXPECT_EQ(AudioByteCount(0, 400), 400) << "0 means to the end";
  EXPECT_EQ(AudioByteCount(0xFFFFFFFFu, 400), 400) << "streaming writer's size";
  EXPECT_EQ(AudioByteCount(401, 400), 400) << "more than the file holds";
  EXPECT_EQ(AudioByteCount(10, 0), 0) << "nothing after the header";
  EXPECT_EQ(AudioByteCount(0xFFFFFFFFu, kFiveGiB), kFiveGiB) << "streamed past 4 GiB";
  EXPECT_EQ(AudioByteCount(0, kFiveGiB), kFiveGiB) << "0 past 4 GiB";
  EXPECT_EQ(AudioByteCount(0xFFFFFFFEu, kFiveGiB), 0xFFFFFFFEu) << "a real size in a big file";
}

TEST(WaveFormatRules, SignedFieldsAreTwosComplement) {
  EXPECT_EQ(SignedFrom32(0x7FFFFFFFu), INT32_MAX);
  EXPECT_EQ(SignedFrom32(0x80000000u), INT32_MIN);
  EXPECT_EQ(SignedFrom32(0xFFFFFFFFu), -1);
  EXPECT_EQ(SignedFrom16(0x7FFF), 32767);
  EXPECT_EQ(SignedFrom16(0x8000), -32768);
  EXPECT_EQ(SignedFrom16(0xFFFC), -4);
}
