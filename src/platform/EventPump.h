#pragma once

namespace platform {

// Lets input reach the forms' handlers for a while.
class EventPump {
 public:
  virtual ~EventPump() = default;

  // Dispatches events for the time of `pumps` pumps. Returns early, right
  // after the handler that set `quit`, so nothing else runs before the caller
  // acts on it.
  virtual void pump(int pumps, const bool& quit) = 0;
};

// Called by the platform after every handler it runs, so a pump waiting for
// its deadline can look at its quit flag at once.
void handlerRan();

}  // namespace platform
