#include "platform/ClockRandom.h"

#include <chrono>

namespace platform {

void ClockRandom::seedFromClock() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                     std::chrono::system_clock::now().time_since_epoch().count();
  generator_.seed(static_cast<std::mt19937::result_type>(ticks ^ (ticks >> 32)));
}

float ClockRandom::draw() {
  // uniform_real_distribution<float> can round up to 1.0 (LWG 2524). The top
  // 24 bits scaled by 2^-24 are exact in a float and at most 1 - 2^-24.
  return static_cast<float>(generator_() >> 8) * 0x1p-24f;
}

}  // namespace platform
