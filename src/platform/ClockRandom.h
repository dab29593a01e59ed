/*
 * Draws from one Mersenne Twister, which repeats the same sequence every run until seedFromClock
 * reseeds it.
 */
#pragma once

#include <random>

#include "platform/Random.h"

namespace platform {

class ClockRandom final : public Random {
 public:
  void seedFromClock() override;
  float draw() override;

 private:
  std::mt19937 generator_;
};

}  // namespace platform
