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
  // The same, and returns early right after the handler that raised `cut`
  // as well: the saver's window moved, and the pause has nothing left to
  // show. A pump that cannot wake for it pumps its whole time.
  virtual void pumpOrCut(int pumps, const bool& quit, const bool& cut) {
    (void)cut;
    pump(pumps, quit);
  }
};

}  // namespace platform
