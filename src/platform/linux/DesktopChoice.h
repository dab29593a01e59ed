#pragma once

#include <memory>

namespace platform {

class WaylandClient;

// The Wayland session the program runs in, if it is one: WAYLAND_DISPLAY
// names a compositor that answers and offers what the saver needs. Null
// otherwise, and the program goes through X11. The choice is made here, on
// purpose, and never left to whichever Qt plugins are installed.
std::unique_ptr<WaylandClient> reachWaylandSession();

}  // namespace platform
