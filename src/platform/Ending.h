#pragma once

namespace platform {

// How the program ends. In-process tests put in an ending that throws, so a
// handler that ends the program can be run and its effects looked at.
class Ending {
 public:
  virtual ~Ending() = default;
  [[noreturn]] virtual void end() = 0;
};

// Flushes what is owed to the X server and ends the process at once with
// status 0: no destructor, no further handler.
class ProcessEnding final : public Ending {
 public:
  [[noreturn]] void end() override;
};

}  // namespace platform
