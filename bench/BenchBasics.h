#pragma once

// What the process benchmarks share: their one failure, the machine they
// report on, and how a child's end reads.

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/Process.h"

namespace bench {

// A run that cannot be measured: the benchmark ends with this one line.
struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline double seconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

inline std::string describe(const std::optional<support::ExitStatus>& status) {
  return status ? status->text() : "no end even after SIGKILL";
}

inline std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  return "unknown";
}

// The cores this process may run on, which a container may hold to fewer
// than the machine has.
inline int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return CPU_COUNT(&set);
}

}  // namespace bench
