#include "platform/x11/Display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Tunables.h"
#include "platform/x11/DisplaySockets.h"

namespace platform {

bool displayAnswers(const char* display) {
  // Asked by the one-copy check and by the display check, once for both: a
  // server that does not answer costs the wait once.
  static std::optional<std::pair<std::string, bool>> last;
  if (display == nullptr) return true;
  if (!last || last->first != display)
    last.emplace(display, localDisplayAnswers(localDisplaySockets(display), tunables::X11_ANSWER_LIMIT));
  return last->second;
}

std::optional<std::string> displayProblem(const char* display) {
  if (display == nullptr || *display == '\0') return "tarvolin: cannot open display: DISPLAY is not set";
  if (!displayAnswers(display))
    return "tarvolin: the X display \"" + std::string(display) + "\" did not answer within " +
           std::to_string(tunables::X11_ANSWER_LIMIT.count()) + " ms";
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen);
  // A screen the server does not have (":0.1" on a server of one screen,
  // ":0.-1") is no display to open either: Qt would abort on it, or crash.
  const bool opened = xcb_connection_has_error(connection) == 0 && screen >= 0 &&
                      screen < xcb_setup_roots_length(xcb_get_setup(connection));
  xcb_disconnect(connection);
  if (opened) return std::nullopt;
  return "tarvolin: cannot open display \"" + std::string(display) + "\"";
}

bool isXwayland(xcb_connection_t* connection) {
  if (connection == nullptr) return false;
  // Xwayland names itself with an extension of its own.
  static constexpr char NAME[] = "XWAYLAND";
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
      connection, xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(NAME)), NAME), nullptr);
  const bool present = reply != nullptr && reply->present;
  std::free(reply);
  return present;
}

}  // namespace platform
