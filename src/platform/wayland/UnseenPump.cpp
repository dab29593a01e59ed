#include "platform/wayland/UnseenPump.h"

#include "platform/Tunables.h"

namespace platform {

void UnseenPump::pump(int pumps, const bool& quit) {
  while (!quit && heartbeat_.unseen()) sleep_(tunables::WAYLAND_UNSEEN_LOOK_INTERVAL, quit, heartbeat_.waitOver());
  if (!quit) inner_.pump(pumps, quit);
}

}  // namespace platform
