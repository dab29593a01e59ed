/*
 * Draws a million numbers from a clock-seeded generator and checks their range and even spread.
 */
#include <gtest/gtest.h>

#include "platform/ClockRandom.h"

namespace {

TEST(ClockRandom, DrawsStayBelowOneAndSpreadOverTheRange) {
  platform::ClockRandom random;
  random.seedFromClock();
  float lowest = 1;
  float highest = 0;
  int buckets[5] = {};
  for (int i = 0; i < 1'000'000; ++i) {
    const float u = random.draw();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
    // The asserts keep a draw of 1 from indexing past the buckets; 0.5 lands in bucket 2.
    ++buckets[static_cast<int>(5 * u)];
  }
  EXPECT_LT(lowest, 0.001f);
  EXPECT_GT(highest, 0.999f);
  for (int count : buckets) EXPECT_NEAR(count, 200'000, 5'000);
}

}  // namespace
