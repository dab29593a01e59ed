#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/SystemSettings.h"

struct xcb_connection_t;

namespace platform {

class DisplayPowerWatch;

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
  // While suspended, the server's own saver does not come on, and one that
  // is on goes off. The server lifts a client's suspension when the client
  // goes away, however it goes.
  virtual void suspendOwnSaver(bool suspended) = 0;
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
  void suspendOwnSaver(bool suspended) override;

  // A server on a connection of its own to `display`, closed when it is
  // dropped, once everything sent on it has been carried out; empty if the
  // display cannot be opened.
  static std::unique_ptr<ScreenSaverServer> connectTo(const char* display);

 private:
  std::function<xcb_connection_t*()> connection_;
};

// What the close puts back: the values found at the opening, unless the
// values now are no longer the ones the saver left, which means the user
// changed them while it ran and they stay. Empty when nothing is to be
// written.
std::optional<ScreenSaverValues> valuesToPutBack(const std::optional<ScreenSaverValues>& found,
                                                 const std::optional<ScreenSaverValues>& left,
                                                 const std::optional<ScreenSaverValues>& now);

// The screen saver through the X server's own timeout, with the server's own
// saver kept from coming on over ours while it runs; the pointer through
// `hidePointer`, which the toolkit serves, called as the display count
// crosses from shown to hidden (true) and back (false).
class X11SystemSettings final : public SystemSettings {
 public:
  // `reconnect` opens a new connection to the same server, for a restore
  // owed when the first one is lost; see restoreOverNewConnection(). Holding
  // the server's saver off also stops its display power timer, so
  // `displayPower`, where given, takes that over from the activation on.
  X11SystemSettings(ScreenSaverServer& server, std::function<void(bool hidden)> hidePointer,
                    std::function<std::unique_ptr<ScreenSaverServer>()> reconnect = {},
                    DisplayPowerWatch* displayPower = nullptr);
  ~X11SystemSettings() override;
  X11SystemSettings(const X11SystemSettings&) = delete;
  X11SystemSettings& operator=(const X11SystemSettings&) = delete;

  int showCursor(bool show) override;
  void rememberScreenSaver() override;
  // Active means a non-zero timeout. Making it active when it is off asks
  // for the server's default timeout; the other three values are kept.
  void activateScreenSaver() override;
  void restoreScreenSaver() override;

  // Puts back what the close would have, through `reconnect`, once the
  // first connection is lost: the platform calls it as it ends over the
  // loss, and an atexit() hook does where the toolkit's exit() ends the
  // program before that. It does nothing if no restore is owed, or if the
  // server is gone too.
  void restoreOverNewConnection();

 private:
  void restoreOn(ScreenSaverServer& server);

  ScreenSaverServer& server_;
  std::function<void(bool)> hidePointer_;
  std::function<std::unique_ptr<ScreenSaverServer>()> reconnect_;
  DisplayPowerWatch* displayPower_;
  int cursorCount_ = 0;
  std::optional<ScreenSaverValues> found_;
  std::optional<ScreenSaverValues> left_;
  bool restoreOwed_ = false;
};

// Sends whatever requests are still buffered for the X server and waits
// until it has carried them out.
void flushX11(xcb_connection_t* connection);

// Hangs up on the X server as the program ends, so the server takes our
// windows away at once. The socket would otherwise close only once the
// kernel has taken the whole process down, which here takes longer than
// everything before it; the screen would stay covered meanwhile.
void hangUpX11(xcb_connection_t* connection);

}  // namespace platform
