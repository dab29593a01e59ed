#pragma once

#include <chrono>
#include <functional>

#include "platform/EventPump.h"
#include "platform/wayland/FrameHeartbeat.h"

namespace platform {

// The pause, with what the compositor shows of the saver in it. While it
// shows nothing of the playing surface, nobody can see the contest, so it
// stands still: the thread sleeps until input, which ends the saver, the
// compositor's answer, once it shows the surface again, or a look a second
// later, and the contest goes on where it stopped.
class UnseenPump final : public EventPump {
 public:
  // Sleeps for the duration, or until either flag is raised by what the
  // sleep dispatches.
  using Sleep = std::function<void(std::chrono::milliseconds, const bool& quit, const bool& woken)>;

  UnseenPump(EventPump& inner, FrameHeartbeat& heartbeat, Sleep sleep)
      : inner_(inner), heartbeat_(heartbeat), sleep_(std::move(sleep)) {}

  void pump(int pumps, const bool& quit) override;
  void pumpOrCut(int pumps, const bool& quit, const bool& cut) override;

 private:
  EventPump& inner_;
  FrameHeartbeat& heartbeat_;
  Sleep sleep_;
};

}  // namespace platform
