#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace platform {

// The one-copy key kept on the X server itself: a selection named for the
// user, owned by a window of a connection of its own that lives as long as
// the program. The socket in Linux's abstract namespace is per network
// namespace, so copies started in two of them (`unshare -n`) on one
// display both ran, and the second took the first's marked setting for the
// user's; every client of the display sees the server's selections.
class SelectionLock final {
 public:
  // Claims the selection on `display` (DISPLAY's value), unless another
  // client holds it. A display that cannot be opened leaves nothing
  // claimed: the program says so itself later.
  explicit SelectionLock(const char* display);
  ~SelectionLock();
  SelectionLock(const SelectionLock&) = delete;
  SelectionLock& operator=(const SelectionLock&) = delete;

  bool heldElsewhere() const { return heldElsewhere_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  bool heldElsewhere_ = false;
};

}  // namespace platform
