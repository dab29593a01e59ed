#pragma once

#include "platform/Ending.h"

namespace platform::win32 {

// Ends the process there and then, with status 0.
class ExitProcessEnding final : public Ending {
 public:
  void end() override;
};

}  // namespace platform::win32
