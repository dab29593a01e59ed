#pragma once

namespace platform {

// How the program ends. The program's own ending never returns; in-process
// tests put in one that throws or returns, so a handler that ends the program
// can be run and its effects looked at. (Qt does not let exceptions pass
// through its event dispatch, so where a test drives real Qt events, its
// ending returns.)
class Ending {
 public:
  virtual ~Ending() = default;
  virtual void end() = 0;
};

// Flushes what is owed to the X server and ends the process at once with
// status 0: no destructor, no further handler.
class ProcessEnding final : public Ending {
 public:
  [[noreturn]] void end() override;
};

}  // namespace platform
