#pragma once

namespace platform {

// Lets input reach the forms' handlers for a while.
class EventPump {
 public:
  virtual ~EventPump() = default;

  // Dispatches events for the time of `pumps` pumps, sleeping while there
  // are none. Returns early, right after the handler that set `quit`, so
  // nothing else runs before the caller acts on it.
  virtual void pump(int pumps, const bool& quit) = 0;
};

}  // namespace platform
