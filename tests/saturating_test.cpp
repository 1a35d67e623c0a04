/*
 * Checks that byte sums and products are exact within range and stop at the limit on the side they
 * would overflow.
 */
#include "splice/saturating.h"

#include <gtest/gtest.h>

TEST(Saturating, HoldsAtTheLimits) {
  EXPECT_EQ(SaturatingAdd(1, 2), 3);
  EXPECT_EQ(SaturatingAdd(kMaxBytes, 1), kMaxBytes);
  EXPECT_EQ(SaturatingAdd(kMinBytes, -1), kMinBytes);
  EXPECT_EQ(SaturatingMultiply(-3, 4), -12);
  // Half the maximum times three would overflow.
  EXPECT_EQ(SaturatingMultiply(kMaxBytes / 2, 3), kMaxBytes);
  EXPECT_EQ(SaturatingMultiply(kMinBytes / 2, 3), kMinBytes);
  EXPECT_EQ(SaturatingMultiply(kMinBytes, -1), kMaxBytes) << "two negatives make a positive";
}
