#pragma once

#include <functional>

#include "platform/Ending.h"

namespace platform {

// Ends the process at once with status 0, after `beforeExit` has sent what
// is still owed to the display: no destructor, no further handler.
class ExitEnding final : public Ending {
 public:
  explicit ExitEnding(std::function<void()> beforeExit = {}) : beforeExit_(std::move(beforeExit)) {}
  [[noreturn]] void end() override;

 private:
  std::function<void()> beforeExit_;
};

}  // namespace platform
