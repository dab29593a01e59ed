#pragma once

#include "platform/EventPump.h"

namespace platform {

// Sleeps in the Qt event loop until the pumps' time is up or a handler sets
// the quit flag: the processor idles, and input is still served at once.
class QtEventPump final : public EventPump {
 public:
  void pump(int pumps, const bool& quit) override;
};

}  // namespace platform
