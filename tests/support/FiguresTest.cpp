// The spread of repeated runs, as the benchmarks print it and set goals on.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/Figures.h"

namespace {

using support::summarize;

// One case: the runs handed to summarize() and the figures expected back. The expected count is
// not listed, as the test takes it from the size of values.
struct Spread {
  const char* name;
  std::vector<double> values;
  double median, p95, min, max;
};
// gtest finds this by argument-dependent lookup and shows the name in a failure instead of the raw
// bytes.
void PrintTo(const Spread& c, std::ostream* out) {
  *out << c.name;
}

class Summaries : public testing::TestWithParam<Spread> {};

TEST_P(Summaries, MedianIsTheMiddleAndP95TheNearestRank) {
  const Spread& spread = GetParam();
  const support::Summary s = summarize(spread.values);
  EXPECT_EQ(s.count, spread.values.size());
  EXPECT_DOUBLE_EQ(s.median, spread.median);
  EXPECT_DOUBLE_EQ(s.p95, spread.p95);
  EXPECT_DOUBLE_EQ(s.min, spread.min);
  EXPECT_DOUBLE_EQ(s.max, spread.max);
}

// The whole numbers from 1 to n, so each value is also its own rank: for n = 20 the 19th smallest
// is 19, and the median is (10 + 11) / 2 = 10.5.
std::vector<double> oneTo(int n) {
  std::vector<double> values;
  // Largest first: the summary must not rely on the order of the runs.
  for (int i = n; i >= 1; --i) values.push_back(i);
  return values;
}

INSTANTIATE_TEST_SUITE_P(Figures, Summaries,
                         testing::Values(Spread{"One", {4.5}, 4.5, 4.5, 4.5, 4.5},
                                         Spread{"Two", {3, 1}, 2, 3, 1, 3},
                                         Spread{"Three", {9, 1, 5}, 5, 9, 1, 9},
                                         // 95 % of 20 runs is 19 of them.
                                         Spread{"Twenty", oneTo(20), 10.5, 19, 1, 20},
                                         // 95 % of 21 is 19.95: the 20th.
                                         Spread{"TwentyOne", oneTo(21), 11, 20, 1, 21},
                                         Spread{"Hundred", oneTo(100), 50.5, 95, 1, 100}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Figures, NoRunsGiveNoFiguresAndPrintAsADash) {
  const support::Summary s = summarize({});
  EXPECT_EQ(s.count, 0u);
  // NaN compares unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(s.median));
  EXPECT_TRUE(std::isnan(s.p95));
  // The unit is part of the format, so it goes too when there is no number.
  EXPECT_EQ(support::figureText(s.median, "%.2f ms"), "-");
  EXPECT_EQ(support::figureText(2.345, "%.2f ms"), "2.35 ms");
}

}  // namespace
