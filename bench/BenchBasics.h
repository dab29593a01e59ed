#pragma once

// What the process benchmarks share on top of the support library: their
// one failure, the machine they report on, the environment their children
// start with, the goals table they end with, and their main.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Process.h"

namespace bench {

// A run that cannot be measured: the benchmark ends with this one line.
struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline double seconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

inline support::Clock::duration secondsSpan(double value) {
  return std::chrono::duration_cast<support::Clock::duration>(std::chrono::duration<double>(value));
}

inline std::string describe(const std::optional<support::ExitStatus>& status) {
  return status ? status->text() : "no end even after SIGKILL";
}

// "  machine: 11 usable cores (nproc), CPU: ...", the cores being those
// this process may run on, which a container may hold to fewer than the
// machine has.
void printMachine();

// Our own environment, on the display under test: every child of a part
// writes its output to the part's log, one run after the other. `extra`
// goes on top.
support::Process::Setup childOnDisplay(const std::vector<std::string>& argv, const std::string& display,
                                       const std::filesystem::path& log,
                                       const std::map<std::string, std::string>& extra = {});

// Each figure beside its goal, printed at the end as met or not; a missing
// figure (NaN) is never met.
class Goals {
 public:
  void add(const std::string& what, double value, double limit, const char* format);
  void print() const;

 private:
  struct Goal {
    std::string what;
    std::string measured;
    std::string limit;
    bool met;
  };
  std::vector<Goal> goals_;
};

// A benchmark's main: stdout line by line, so a run that is watched shows
// each part as it ends; a scratch directory from `pattern` (mkdtemp's) for
// the children's logs, removed after a run that went through and kept, and
// named, after one that failed.
int benchMain(const char* program, const char* pattern,
              const std::function<int(const std::filesystem::path& workDir)>& run);

}  // namespace bench
