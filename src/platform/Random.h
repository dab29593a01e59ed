#pragma once

namespace platform {

// The run's one source of chance. Every draw is 0 <= u < 1.
class Random {
 public:
  virtual ~Random() = default;
  virtual void seedFromClock() = 0;
  virtual float draw() = 0;
};

}  // namespace platform
