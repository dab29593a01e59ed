#pragma once

// What the kernel tells about a process in /proc: its processor time, how
// often its threads slept and were woken, and its memory.

#include <sys/types.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Time.h"

namespace support {

long clockTicksPerSecond();

// User and system time of every thread, in clock ticks; empty if there is
// no such process.
std::optional<long long> cpuTicks(pid_t pid);
std::optional<Millis> cpuTime(pid_t pid);

// Time on the processor in nanoseconds, summed over the live threads: finer
// than the ticks, as a check on them.
long long scheduledNanos(pid_t pid);

// Summed over the live threads. A voluntary switch is a thread going to
// sleep, so each is one wake-up to come; an involuntary one is a thread
// the scheduler took the processor from while it could still run.
struct ContextSwitches {
  long long voluntary = 0;
  long long involuntary = 0;
  int threads = 0;
};
ContextSwitches contextSwitches(pid_t pid);

// Peak (VmHWM) and current (VmRSS) resident size in kB; -1 where unknown.
struct Memory {
  long peakKb = -1;
  long residentKb = -1;
};
Memory memory(pid_t pid);

// The processes whose environment holds `entry` ("NAME=value") exactly,
// as every process a Wine prefix runs carries WINEPREFIX.
std::vector<pid_t> processesWithEnvironment(const std::string& entry);
// The name the kernel keeps for it (comm), "" once it has gone.
std::string processName(pid_t pid);

// What a few processes have used up to one moment, each by the kernel's
// counts; a process that has gone is left out.
struct Reading {
  struct Counters {
    long long ticks = 0;      // cpuTicks
    long long nanos = 0;      // scheduledNanos
    long long voluntary = 0;  // ContextSwitches::voluntary
    int threads = 0;
  };
  Clock::time_point at;
  std::map<pid_t, Counters> byPid;
  bool has(pid_t pid) const { return byPid.contains(pid); }
};
Reading readProcesses(const std::vector<pid_t>& pids);

// What the processes of the later reading used since the earlier, summed:
// percent of one core both ways the kernel counts it, and wake-ups (each
// voluntary switch is a thread going to sleep, so one wake-up to come). A
// process born in between counts from nothing.
struct Usage {
  double statPercent = NAN;
  double schedPercent = NAN;
  double wakeupsPerSecond = NAN;
  int threads = 0;
  // processName of each, as they are now.
  std::vector<std::string> names;
};
Usage usageBetween(const Reading& first, const Reading& last);

}  // namespace support
