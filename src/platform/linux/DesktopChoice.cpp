#include "platform/linux/DesktopChoice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/qt/UnusedWayland.h"
#include "platform/wayland/WaylandClient.h"

namespace platform {

std::unique_ptr<WaylandClient> reachWaylandSession() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  std::string problem;
  std::unique_ptr<WaylandClient> client = WaylandClient::connect(problem);
  if (client) return client;
  // A session that names a compositor that is not there is still worth a
  // word: the X display, if any, is what the program falls back to. With
  // none, the X display's failure says it, in the same line, once a mode
  // needs a display.
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0')
    std::fprintf(stderr, "tarvolin: %s; trying X11\n", problem.c_str());
  else
    noteUnusedWayland(problem);
  return nullptr;
}

}  // namespace platform
