#pragma once

// Figures from repeated runs: how they spread, and how they print.

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace support {

// NaN where there were no values.
struct Summary {
  std::size_t count = 0;
  double median = NAN, p95 = NAN, min = NAN, max = NAN;
};

// The median of an even count is the mean of the middle two; p95 is the
// nearest rank, the smallest value at or above 95 % of the runs.
Summary summarize(std::vector<double> values);

// One line: label, count, median, p95, min and max.
void printSummary(const std::string& label, const Summary& summary, const std::string& unit);

// The value in a printf `format`, or "-" where there is none (NaN).
std::string figureText(double value, const char* format);

}  // namespace support
