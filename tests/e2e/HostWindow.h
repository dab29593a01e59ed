#pragma once

// A window made the way a saver manager makes one for its saver, on a
// connection of its own: the test then maps, unmaps and destroys it as the
// manager would.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Picture.h"

namespace e2e {

class HostWindow {
 public:
  // `overRedirect`: a full-screen window past the window manager, as
  // xscreensaver's; otherwise a plain child of the root, as a preview pane
  // stands for. A white background shows where the saver leaves it bare.
  HostWindow(const std::string& display, const Rect& where, bool overrideRedirect = false)
      : connection_(xcb_connect(display.c_str(), nullptr)), where_(where) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                      static_cast<std::int16_t>(where.x), static_cast<std::int16_t>(where.y),
                      static_cast<std::uint16_t>(where.width), static_cast<std::uint16_t>(where.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    map();
  }
  ~HostWindow() {
    destroy();
    xcb_disconnect(connection_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  xcb_window_t id() const { return window_; }
  // As XSCREENSAVER_WINDOW names it.
  std::string variable() const {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(window_));
    return text;
  }
  const Rect& where() const { return where_; }

  void resize(int width, int height) {
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    act(xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size));
    where_.width = width;
    where_.height = height;
  }
  void map() { act(xcb_map_window(connection_, window_)); }
  void unmap() { act(xcb_unmap_window(connection_, window_)); }
  void destroy() {
    if (window_ == XCB_NONE) return;
    act(xcb_destroy_window(connection_, window_));
    window_ = XCB_NONE;
  }

 private:
  // Done once the server has carried it out.
  void act(xcb_void_cookie_t) {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  xcb_connection_t* connection_;
  xcb_window_t window_ = XCB_NONE;
  Rect where_;
};

// Destroys a window of another client's, as any client may: a manager's
// preview pane going from under the saver.
inline void destroyWindow(const std::string& display, xcb_window_t window) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  xcb_destroy_window(connection, window);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

// Where a window of any client's lies on the root, and its size.
inline Rect windowOnRoot(const std::string& display, xcb_window_t window) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  Rect found;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
  if (geometry != nullptr && at != nullptr) found = {at->dst_x, at->dst_y, geometry->width, geometry->height};
  std::free(geometry);
  std::free(at);
  xcb_disconnect(connection);
  return found;
}

}  // namespace e2e
