#pragma once

#include <cstdlib>

namespace bench {

// A benchmark's own number, unless the environment gives a positive one:
// TARVOLIN_BENCH_CPU_SECONDS and the like shorten the runs while someone
// works on the benchmarks themselves. Text that is no number is ignored.
inline double envNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end != text && value > 0 ? value : fallback;
}

}  // namespace bench
