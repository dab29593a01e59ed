#include "platform/x11/HostWindow.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

std::optional<std::uint32_t> hostWindowId(const char* value) {
  if (value == nullptr) return std::nullopt;
  // Leading blanks and a sign are strtoul's, not an id's.
  if (*value < '0' || *value > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long id = std::strtoull(value, &end, 0);
  while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n')) ++end;
  // X ids have 29 bits; 0 is None.
  if (errno != 0 || end == nullptr || *end != '\0' || id == 0 || id > 0x1FFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

std::optional<std::uint32_t> findHostWindow(const char* display, const char* value) {
  const std::optional<std::uint32_t> id = hostWindowId(value);
  if (!id) return std::nullopt;
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  std::optional<std::uint32_t> found;
  // A root window is no manager's: a saver in it would cover the whole
  // screen with no input to end it by.
  bool isRoot = false;
  if (xcb_connection_has_error(connection) == 0)
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens))
      isRoot = isRoot || screens.data->root == *id;
  if (xcb_connection_has_error(connection) == 0 && !isRoot) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, *id), &error);
    // A window we could not draw in is no host: an InputOnly one.
    if (attributes != nullptr && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) found = id;
    std::free(attributes);
    std::free(error);
  }
  xcb_disconnect(connection);
  return found;
}

std::string instanceScopeForHost(const std::string& displayScope, std::uint32_t window) {
  char name[32];
  std::snprintf(name, sizeof name, " window 0x%x", static_cast<unsigned>(window));
  return displayScope + name;
}

}  // namespace platform
