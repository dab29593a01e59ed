/*
 * Holds the inner pump back while the heartbeat reports unseen, sleeping one interval at a time.
 */
#include "platform/wayland/UnseenPump.h"

#include "platform/Tunables.h"

namespace platform {

void UnseenPump::pump(int pumps, const bool& quit) {
  static const bool never = false;
  pumpOrCut(pumps, quit, never);
}

void UnseenPump::pumpOrCut(int pumps, const bool& quit, const bool& cut) {
  // Both flags are references, so one raised during a sleep ends the loop.
  while (!quit && !cut && heartbeat_.unseen())
    sleep_(tunables::WAYLAND_UNSEEN_LOOK_INTERVAL, quit, heartbeat_.waitOver());
  if (!quit && !cut) inner_.pumpOrCut(pumps, quit, cut);
}

}  // namespace platform
