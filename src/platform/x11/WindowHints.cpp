/*
 * Sets a window's name and type properties and finds out which window manager is running. The
 * helpers each wait for the server's answer and turn a missing one into None or an empty string,
 * so their callers need no error handling. offerOnlyClose() rests on windowManagerIs() and leaves
 * the window alone unless the manager is Openbox.
 */
#include "platform/x11/WindowHints.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  // The 0 asks the server to create the atom if it does not exist yet, so None comes back only
  // when the request itself fails.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

// The first 32-bit value of a property, or none.
xcb_window_t windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t value = XCB_WINDOW_NONE;
  // The server sends no bytes for a property that is unset or not of type WINDOW; the length is
  // then 0 and the value stays None.
  if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
    value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  // The 256 counts 32-bit units, so at most 1024 bytes are read and a longer text is cut there.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
      nullptr);
  std::string value;
  if (reply != nullptr)
    value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return value;
}

}  // namespace

void setLegacyName(xcb_connection_t* connection, std::uint32_t window, std::string_view utf8) {
  if (connection == nullptr || window == XCB_WINDOW_NONE) return;
  // ASCII has the same bytes in UTF-8 as in Latin-1, so such a name, or an empty one, is left as
  // it is. The cast matters where char is signed: 0xC3, the first byte of an e with an acute
  // accent, would be negative and pass as ASCII.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                      atom(connection, "UTF8_STRING"), 8, static_cast<uint32_t>(utf8.size()), utf8.data());
  xcb_flush(connection);
}

bool windowManagerIs(xcb_connection_t* connection, std::string_view name) {
  if (connection == nullptr) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
  const xcb_window_t manager = windowProperty(connection, screen->root, check);
  // A stale check window, left by a manager that has gone, points nowhere
  // or at a window that does not point at itself.
  if (manager == XCB_WINDOW_NONE || windowProperty(connection, manager, check) != manager) return false;
  return textProperty(connection, manager, atom(connection, "_NET_WM_NAME")) == name;
}

void offerOnlyClose(xcb_connection_t* connection, std::uint32_t window) {
  if (connection == nullptr || window == XCB_WINDOW_NONE || !windowManagerIs(connection, "Openbox")) return;
  // Window types go in order of preference: a manager that does not know the first takes the next.
  const xcb_atom_t types[] = {atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                              atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_WINDOW_TYPE"),
                      XCB_ATOM_ATOM, 32, 2, types);
  xcb_flush(connection);
}

}  // namespace platform
