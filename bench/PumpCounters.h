#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace bench {

// Shared between a saver variant and the driver through a mapped file: the
// saver ends with _exit, so anything it printed at the end could be lost, and
// the driver wants the counts at the two edges of its measuring window, not
// at the end of the run.
struct PumpCounters {
  std::atomic<std::uint64_t> steps{0};
  std::atomic<std::uint64_t> rounds{0};
  std::atomic<std::uint64_t> pumps{0};
  // The saver thread's CPU time, in ns: between the end of one step's pause
  // and the start of the next (a step's drawing), and inside step pauses.
  std::atomic<std::uint64_t> drawnSteps{0};
  std::atomic<std::uint64_t> drawNanos{0};
  std::atomic<std::uint64_t> pausedSteps{0};
  std::atomic<std::uint64_t> pauseNanos{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the counters are shared between processes");

// Null where the file can't be mapped; `create` sizes it first.
inline PumpCounters* mapPumpCounters(const char* path, bool create) {
  if (path == nullptr || *path == '\0') return nullptr;
  const int fd = open(path, create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (create && ftruncate(fd, sizeof(PumpCounters)) != 0) {
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, sizeof(PumpCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (memory == MAP_FAILED) return nullptr;
  // A fresh file reads as zeros, which is what the atomics start from.
  return static_cast<PumpCounters*>(memory);
}

}  // namespace bench
