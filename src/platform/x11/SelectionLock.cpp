#include "platform/x11/SelectionLock.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/Display.h"

namespace platform {

SelectionLock::SelectionLock(const char* display) {
  // A server that never answers would hold the connect for ever; the
  // display check that comes next says so.
  if (display == nullptr || *display == '\0' || !displayAnswers(display)) return;
  int screenNumber = 0;
  connection_ = xcb_connect(display, &screenNumber);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  if (xcb_connection_has_error(connection_) != 0 || screens.rem == 0) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  const std::string name = "_TARVOLIN_SAVER_U" + std::to_string(getuid());
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr);
  if (atom == nullptr) return;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  const xcb_window_t owner = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner, screens.data->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // The look and the claim in one piece: two copies that start together
  // cannot both find the selection free.
  xcb_grab_server(connection_);
  xcb_get_selection_owner_reply_t* held =
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr);
  heldElsewhere_ = held != nullptr && held->owner != XCB_NONE;
  std::free(held);
  if (!heldElsewhere_) xcb_set_selection_owner(connection_, owner, selection, XCB_CURRENT_TIME);
  xcb_ungrab_server(connection_);
  // Round trip: the claim is the server's before anyone else looks.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

SelectionLock::~SelectionLock() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

}  // namespace platform
