/*
 * Supplies the parts a process benchmark runs inside. benchMain makes a scratch directory, hands
 * it to the caller's run function and turns an exception into one line on stderr and exit status
 * 1. Within that run, childOnDisplay builds the setup each child starts from, logging into a file
 * the caller names. Goals turns figures into text and a verdict as they are added, so printing
 * only lays out stored rows.
 */
#include "BenchBasics.h"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string_view>

extern char** environ;

namespace bench {

namespace {

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  return "unknown";
}

// Counts the CPUs in this process's affinity mask; if the mask can't be read, it falls back to the
// number online.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return CPU_COUNT(&set);
}

}  // namespace

void printMachine() {
  std::printf("  machine: %d usable cores (nproc), CPU: %s\n", usableCores(), cpuModel().c_str());
}

support::Process::Setup childOnDisplay(const std::vector<std::string>& argv, const std::string& display,
                                       const std::filesystem::path& log,
                                       const std::map<std::string, std::string>& extra) {
  support::Process::Setup setup;
  setup.argv = argv;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An inherited offscreen platform or another display would put the
    // program somewhere we don't watch; the benchmarks' own knobs are ours.
    if (text.starts_with("DISPLAY=") || text.starts_with("QT_QPA_PLATFORM=") ||
        text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("TARVOLIN_BENCH_"))
      continue;
    // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos)
      setup.env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  setup.env["DISPLAY"] = display;
  setup.env["QT_QPA_PLATFORM"] = "xcb";
  // Comes last so that the caller wins over both inherited and fixed values; a TARVOLIN_BENCH_
  // variable dropped above can reach the child only this way.
  for (const auto& [name, value] : extra) setup.env[name] = value;
  setup.stdoutPath = log;
  setup.stderrPath = log;
  setup.appendOutput = true;
  return setup;
}

// `format` is applied to both the value and the limit, so it must take exactly one double. A value
// equal to the limit counts as met.
void Goals::add(const std::string& what, double value, double limit, const char* format) {
  char measured[64];
  char most[64];
  if (std::isnan(value))
    std::snprintf(measured, sizeof measured, "no figure");
  else
    std::snprintf(measured, sizeof measured, format, value);
  std::snprintf(most, sizeof most, format, limit);
  goals_.push_back({what, measured, most, !std::isnan(value) && value <= limit});
}

void Goals::print() const {
  std::printf("\n--- Goals ---\n");
  for (const Goal& g : goals_)
    std::printf("  %-56s %12s   goal <= %-10s %s\n", g.what.c_str(), g.measured.c_str(), g.limit.c_str(),
                g.met ? "met" : "NOT met");
}

int benchMain(const char* program, const char* pattern,
              const std::function<int(const std::filesystem::path& workDir)>& run) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string name = pattern;
  std::filesystem::path workDir;
  try {
    // mkdtemp overwrites the X's in `name` itself; workDir stays empty until it succeeds, which
    // the handler below relies on.
    if (mkdtemp(name.data()) == nullptr) throw BenchFailure("mkdtemp failed");
    workDir = name;
    const int status = run(workDir);
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing and turning a finished run
    // into a failure.
    std::filesystem::remove_all(workDir, ignored);
    return status;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", program, failure.what());
    std::error_code ignored;
    // Nothing to keep where no child wrote a log, as after a wrong option.
    if (!workDir.empty() && std::filesystem::is_empty(workDir, ignored))
      std::filesystem::remove(workDir, ignored);
    else if (!workDir.empty())
      std::fprintf(stderr, "  logs kept in %s\n", workDir.c_str());
    return 1;
  }
}

}  // namespace bench
