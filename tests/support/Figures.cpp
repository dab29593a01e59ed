/*
 * Reduces a list of measurements to count, median, 95th percentile and extremes, and formats
 * figures for printing.
 */
#include "Figures.h"

#include <algorithm>
#include <cstdio>

namespace support {

// Takes a copy, so sorting leaves the caller's order alone. An empty list returns the default
// Summary.
Summary summarize(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  // The nearest rank, counted from 1: ten values give ceil(9.5) = 10, the largest.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
  s.p95 = values[std::max<std::size_t>(rank, 1) - 1];
  s.min = values.front();
  s.max = values.back();
  return s;
}

void printSummary(const std::string& label, const Summary& s, const std::string& unit) {
  std::printf("  %-50s n=%-3zu median %8.2f %s   p95 %8.2f %s   min %8.2f   max %8.2f\n", label.c_str(),
              s.count, s.median, unit.c_str(), s.p95, unit.c_str(), s.min, s.max);
}

std::string figureText(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace support
