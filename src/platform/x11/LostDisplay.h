#pragma once

#include <functional>
#include <string>

namespace platform {

// Qt's X11 plugin ends the process in its own ways when the X server goes
// away under it, and more so while it starts, when it has not finished
// asking the server about itself: a fatal message and an abort ("could not
// connect to display", "failed to compile a keymap"), a warning and
// exit(1) ("The X11 connection broke"), a crash on a reply that never came.
// Each turns into the program's own ending for a lost display.
//
// From now on, for the rest of the run: a message of Qt's that tells of the
// connection broken, a fatal one or a crash while the server named by
// `display` is gone, runs `lost`, which says the one line and ends the
// program. Anything else goes on as it would have.
void watchForLostDisplay(const char* display, std::function<void()> lost);

// While one of these lives, Qt's messages are held back and said as it
// goes: a start that ends in a lost display says only the program's line.
class HeldQtMessages final {
 public:
  HeldQtMessages();
  ~HeldQtMessages();
  HeldQtMessages(const HeldQtMessages&) = delete;
  HeldQtMessages& operator=(const HeldQtMessages&) = delete;
};

// Whether the local X server that the watch started with has gone; false
// where that cannot be told (a display over TCP). Safe in a signal handler.
bool localDisplayGone();

}  // namespace platform
