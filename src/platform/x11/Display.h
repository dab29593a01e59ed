#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace platform {

// Why `display` (DISPLAY's value, or null where it is unset) cannot be
// opened, as the one line the program says then; empty when it opens.
std::optional<std::string> displayProblem(const char* display);

// Whether a local X server named by `display` answers a new client within
// X11_ANSWER_LIMIT (see localDisplayAnswers); found once a display.
bool displayAnswers(const char* display);

// Whether the X server is Xwayland, a Wayland compositor's X server: it
// knows where the pointer is only while the pointer is over one of its own
// windows.
bool isXwayland(xcb_connection_t* connection);

}  // namespace platform
