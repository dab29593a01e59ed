#pragma once

// The one clock every figure and deadline is taken from: monotonic, so a
// change of the wall clock during a run moves none of them.

#include <chrono>
#include <thread>

namespace support {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using namespace std::chrono_literals;

inline long long millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<Millis>(Clock::now() - start).count();
}

// A span as fractional milliseconds, for figures finer than a whole ms.
inline double millisOf(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

inline void sleepFor(Millis duration) {
  std::this_thread::sleep_for(duration);
}

// What is left of the time until `deadline`, in whole ms for poll(), never
// below zero.
inline int millisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace support
