#pragma once

#include <functional>
#include <optional>

#include "platform/SystemSettings.h"

struct xcb_connection_t;

namespace platform {

// The X server's screen-saver values, as `xset q` shows them.
struct ScreenSaverValues {
  int timeout = 0;  // seconds; 0 means the server's screen saver is off
  int interval = 0;
  int preferBlanking = 0;
  int allowExposures = 0;
  friend bool operator==(const ScreenSaverValues&, const ScreenSaverValues&) = default;
};

// Where the values live: the X server, or a test's stand-in.
class ScreenSaverServer {
 public:
  virtual ~ScreenSaverServer() = default;
  // Empty where there is no X server to ask.
  virtual std::optional<ScreenSaverValues> values() = 0;
  virtual void setValues(const ScreenSaverValues& values) = 0;
};

// The server of the connection that `connection` hands out at each call;
// while it hands out none (no display yet, or the offscreen platform), the
// calls do nothing.
class XcbScreenSaverServer final : public ScreenSaverServer {
 public:
  explicit XcbScreenSaverServer(std::function<xcb_connection_t*()> connection)
      : connection_(std::move(connection)) {}
  std::optional<ScreenSaverValues> values() override;
  void setValues(const ScreenSaverValues& values) override;

 private:
  std::function<xcb_connection_t*()> connection_;
};

// The screen saver through the X server's own timeout; the pointer through
// `hidePointer`, which the toolkit serves, called as the display count
// crosses from shown to hidden (true) and back (false).
class X11SystemSettings final : public SystemSettings {
 public:
  X11SystemSettings(ScreenSaverServer& server, std::function<void(bool hidden)> hidePointer)
      : server_(server), hidePointer_(std::move(hidePointer)) {}

  int showCursor(bool show) override;
  void rememberScreenSaver() override;
  // Active means a non-zero timeout. Making it active when it is off asks
  // for the server's default timeout; the other three values are kept.
  void activateScreenSaver() override;
  void restoreScreenSaver() override;

 private:
  ScreenSaverServer& server_;
  std::function<void(bool)> hidePointer_;
  int cursorCount_ = 0;
  std::optional<ScreenSaverValues> found_;
};

// Sends whatever requests are still buffered for the X server and waits
// until it has carried them out.
void flushX11(xcb_connection_t* connection);

}  // namespace platform
