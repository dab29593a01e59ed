#pragma once

// What the kernel tells about a process in /proc: its processor time, how
// often its threads slept and were woken, and its memory.

#include <sys/types.h>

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

}  // namespace support
