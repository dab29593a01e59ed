#pragma once

namespace platform {

// How the program ends. The platform's own ending never returns; in-process
// tests put in one that throws or returns, so a handler that ends the program
// can be run and its effects looked at.
class Ending {
 public:
  virtual ~Ending() = default;
  // Ends the program at once with status 0: no destructor, no further
  // handler.
  virtual void end() = 0;
};

}  // namespace platform
