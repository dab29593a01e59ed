#include "platform/x11/Display.h"

#include <xcb/xcb.h>

namespace platform {

std::optional<std::string> displayProblem(const char* display) {
  if (display == nullptr || *display == '\0') return "tarvolin: cannot open display: DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (opened) return std::nullopt;
  return "tarvolin: cannot open display \"" + std::string(display) + "\"";
}

}  // namespace platform
