/*
 * Reads processor time, context switches, memory, names and environments of processes from the
 * text files under /proc, and turns two such readings into rates. Small parsers pull single
 * numbers out of a line or a status file, and the per-process functions add them up, over the
 * entries of the task directory where the kernel counts by thread. readProcesses gathers the
 * counters into a Reading, and usageBetween takes two of them, the earlier first, and divides the
 * differences by the time between.
 */
#include "ProcStats.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Files.h"

namespace support {

namespace {

namespace fs = std::filesystem;

fs::path procOf(pid_t pid) {
  return fs::path("/proc") / std::to_string(pid);
}

std::string firstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The number after "key:" in a status file, or -1.
long long statusField(const std::string& status, const std::string& key) {
  std::istringstream lines(status);
  std::string line;
  // The colon must follow the key at once, so a longer field name that starts with it does not
  // match. stoll skips the blanks before the number and stops at a unit such as " kB".
  while (std::getline(lines, line))
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
      return std::stoll(line.substr(key.size() + 1));
  return -1;
}

}  // namespace

long clockTicksPerSecond() {
  return sysconf(_SC_CLK_TCK);
}

std::optional<long long> cpuTicks(pid_t pid) {
  const std::string line = firstLine(procOf(pid) / "stat");
  // The name, in parentheses, may hold spaces and parentheses of its own:
  // the fields count from the last ")".
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skips the ")" and the space after it, so the first word read is field 3.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long ticks = 0;
  int index = 3;
  // utime and stime are fields 14 and 15.
  for (; index <= 15 && fields >> field; ++index)
    if (index == 14 || index == 15) ticks += std::stoll(field);
  // The index reaches 16 only when field 15 was read; a line cut short yields nothing rather than
  // a partial sum.
  if (index <= 15) return std::nullopt;
  return ticks;
}

std::optional<Millis> cpuTime(pid_t pid) {
  const std::optional<long long> ticks = cpuTicks(pid);
  if (!ticks) return std::nullopt;
  // Multiplied before dividing, or whole-number division would drop the part below a second: 37
  // ticks at 100 a second make 370 ms.
  return Millis(*ticks * 1000 / clockTicksPerSecond());
}

long long scheduledNanos(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(procOf(pid) / "task", error)) {
    const std::string line = firstLine(task.path() / "schedstat");
    // The first number is the time on the processor; the line is empty if the thread ended after
    // the listing.
    if (!line.empty()) total += std::stoll(line.substr(0, line.find(' ')));
  }
  return total;
}

ContextSwitches contextSwitches(pid_t pid) {
  ContextSwitches total;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(procOf(pid) / "task", error)) {
    // A thread that ended since the listing has no status left to read.
    const std::string status = readFile(task.path() / "status");
    const long long voluntary = statusField(status, "voluntary_ctxt_switches");
    if (voluntary < 0) continue;
    total.voluntary += voluntary;
    // A missing field reads as -1, which must not lower the sum.
    total.involuntary += std::max(statusField(status, "nonvoluntary_ctxt_switches"), 0LL);
    ++total.threads;
  }
  return total;
}

Memory memory(pid_t pid) {
  const std::string status = readFile(procOf(pid) / "status");
  return {static_cast<long>(statusField(status, "VmHWM")), static_cast<long>(statusField(status, "VmRSS"))};
}

std::vector<pid_t> processesWithEnvironment(const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    // Only names made of digits are processes; this also passes over links such as "self", which
    // would repeat one.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Entries end in NUL; the last may not, in a process that rewrote it.
    const std::string environ = readFile(process.path() / "environ");
    std::size_t at = 0;
    while (at < environ.size()) {
      std::size_t end = environ.find('\0', at);
      if (end == std::string::npos) end = environ.size();
      if (environ.compare(at, end - at, entry) == 0) {
        found.push_back(static_cast<pid_t>(std::stol(name)));
        // One match is enough; going on could list the pid twice.
        break;
      }
      at = end + 1;
    }
  }
  return found;
}

std::string processName(pid_t pid) {
  return firstLine(procOf(pid) / "comm");
}

Reading readProcesses(const std::vector<pid_t>& pids) {
  Reading reading;
  reading.at = Clock::now();
  for (pid_t pid : pids) {
    const std::optional<long long> ticks = cpuTicks(pid);
    // An empty result here, unlike a zero from the other counters, tells that the process is gone.
    if (!ticks) continue;
    const ContextSwitches switches = contextSwitches(pid);
    reading.byPid[pid] = {*ticks, scheduledNanos(pid), switches.voluntary, switches.threads};
  }
  return reading;
}

Usage usageBetween(const Reading& first, const Reading& last) {
  Reading::Counters used;
  Usage usage;
  for (const auto& [pid, end] : last.byPid) {
    const auto begin = first.byPid.find(pid);
    const Reading::Counters start = begin == first.byPid.end() ? Reading::Counters{} : begin->second;
    used.ticks += end.ticks - start.ticks;
    used.nanos += end.nanos - start.nanos;
    used.voluntary += end.voluntary - start.voluntary;
    // Threads are those alive at the later reading, not a difference.
    used.threads += end.threads;
    usage.names.push_back(processName(pid));
  }
  const double wall = std::chrono::duration<double>(last.at - first.at).count();
  // With 50 ticks at 100 a second over 2 s this gives 25; several busy threads can pass 100.
  usage.statPercent =
      100 * static_cast<double>(used.ticks) / static_cast<double>(clockTicksPerSecond()) / wall;
  usage.schedPercent = 100 * static_cast<double>(used.nanos) * 1e-9 / wall;
  usage.wakeupsPerSecond = static_cast<double>(used.voluntary) / wall;
  usage.threads = used.threads;
  return usage;
}

}  // namespace support
