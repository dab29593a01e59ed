#pragma once

#include <chrono>
#include <string>

struct wl_display;

namespace platform {

// The first contact with a compositor, bounded: a socket that accepts and
// never answers, one whose backlog is full, or one that sends something
// that is never a whole message would otherwise hold the program in
// connect() or poll() for as long as it stays so, with nothing said and no
// fall-back to X11.
using WaylandDeadline = std::chrono::steady_clock::time_point;

// The compositor's connection as libwayland's own connect makes it
// (WAYLAND_SOCKET, else WAYLAND_DISPLAY in XDG_RUNTIME_DIR), its connect()
// given up at `deadline`. Null, with `problem` said, where it fails.
wl_display* connectWaylandBy(WaylandDeadline deadline, std::string& problem);

// wl_display_roundtrip, given up at `deadline`. Events that come on the way
// are dispatched, as the round trip would. False on an error of the
// connection, or with `timedOut` set where the time ran out.
bool roundtripBy(wl_display* display, WaylandDeadline deadline, bool& timedOut);

}  // namespace platform
