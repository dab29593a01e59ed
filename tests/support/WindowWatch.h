#pragma once

// A client of our own that watches a display's top-level windows come and
// go, as a user sees them, and times each moment as it happens: the map
// and resize of every top-level window reach it as events, so no poll of
// the tree stands between the window and the time taken.

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "Process.h"
#include "Time.h"

namespace support {

class WindowWatch {
 public:
  // Fails unless it can connect to `display`.
  explicit WindowWatch(const std::string& display);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // The server's resources as xrdb leaves them, where Qt reads Xft.dpi as
  // it connects: the desktop's scale as GNOME and KDE set it on X11. They
  // stay while we are connected.
  void setXftDpi(int dpi);

  // Forgets what happened so far, before a new child starts.
  void drainEvents();

  struct Wanted {
    std::string title;
    int width = 0;  // 0: any size
    int height = 0;
  };
  struct Seen {
    Clock::time_point at;
    xcb_window_t window = XCB_NONE;
  };
  // When a viewable top-level window of that title and size was first
  // seen, or empty if `child` ended or the timeout came first.
  std::optional<Seen> waitForWindow(const Wanted& wanted, Process& child, Clock::duration timeout);

  struct Ended {
    std::optional<Clock::time_point> unmapped;  // the server saw `window` go
    std::optional<Clock::time_point> gone;      // the process had exited
  };
  // Watches for both at once, so each time is taken as it happens.
  Ended watchEnd(Process& child, xcb_window_t window, Clock::duration timeout);

 private:
  xcb_atom_t atom(const char* name);
  bool matches(xcb_window_t window, const Wanted& wanted);
  // The first few X errors go to stderr, for a run that goes wrong.
  void noteError(const xcb_generic_event_t* event);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t netWmName_ = XCB_NONE;
  xcb_atom_t utf8String_ = XCB_NONE;
  int errorsShown_ = 0;
};

}  // namespace support
