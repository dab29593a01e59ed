#pragma once

#include "platform/SystemSettings.h"

struct xcb_connection_t;

namespace platform {

// The pointer through Qt's override cursor over our windows, the screen
// saver through the X server's own timeout. Without an X connection (the
// offscreen platform) the screen-saver calls do nothing.
class X11SystemSettings final : public SystemSettings {
 public:
  int showCursor(bool show) override;
  void setScreenSaverActive(bool active) override;
  std::optional<ScreenSaverValues> screenSaverValues() override;
  void setScreenSaverValues(const ScreenSaverValues& values) override;

 private:
  int cursorCount_ = 0;
};

// Qt's connection to the X server, or null when there is none.
xcb_connection_t* qtXcbConnection();

// Sends whatever requests are still buffered for the X server and waits
// until it has carried them out.
void flushX11();

}  // namespace platform
