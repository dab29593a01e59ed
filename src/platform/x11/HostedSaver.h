#pragma once

#include <memory>

#include "platform/Platform.h"

namespace platform {

class X11Platform;

// The saver in the window that XSCREENSAVER_WINDOW names, where it names a
// window of the X display: a platform over `qt` whose saver screen draws
// in windows of ours inside that one, at its size and the screen's scale,
// takes no input and leaves the pointer, X's screen-saver setting and the
// display's power to the manager; one copy runs per host window. Null
// where the variable is unset or names no window: the saver is then the
// full-screen one.
std::unique_ptr<Platform> platformInHostWindow(X11Platform& x11);

}  // namespace platform
