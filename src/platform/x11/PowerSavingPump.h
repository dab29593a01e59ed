#pragma once

#include "platform/EventPump.h"
#include "platform/x11/DisplayPowerWatch.h"

namespace platform {

// The pause, with the display's power in it: each pause first does what the
// power schedule has made due. While the display is dark nobody can see the
// contest, so it stands still: the thread sleeps until input, which ends the
// saver, or the next check, which may find the display lit again by another
// client, and the contest goes on where it stopped.
class PowerSavingPump final : public EventPump {
 public:
  PowerSavingPump(EventPump& inner, DisplayPowerWatch& watch,
                  std::function<DisplayPowerWatch::Clock::time_point()> now = DisplayPowerWatch::Clock::now);

  void pump(int pumps, const bool& quit) override;
  void pumpOrCut(int pumps, const bool& quit, const bool& cut) override;

 private:
  EventPump& inner_;
  DisplayPowerWatch& watch_;
  std::function<DisplayPowerWatch::Clock::time_point()> now_;
};

}  // namespace platform
