#include "platform/x11/X11SystemSettings.h"

#include <sys/socket.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/x11/DisplayPowerWatch.h"

namespace platform {
namespace {

// The settings that owe a restore, for the atexit() hook: exit() gives it no
// way to be told.
X11SystemSettings* owingRestore = nullptr;

extern "C" void restoreOwedAtExit() {
  if (owingRestore != nullptr) owingRestore->restoreOverNewConnection();
}

// A server on a connection it opened itself.
class OwnConnectionServer final : public ScreenSaverServer {
 public:
  explicit OwnConnectionServer(xcb_connection_t* connection)
      : connection_(connection), server_([connection] { return connection; }) {}
  ~OwnConnectionServer() override {
    flushX11(connection_);
    xcb_disconnect(connection_);
  }
  std::optional<ScreenSaverValues> values() override { return server_.values(); }
  void setValues(const ScreenSaverValues& values) override { server_.setValues(values); }
  void suspendOwnSaver(bool suspended) override { server_.suspendOwnSaver(suspended); }

 private:
  xcb_connection_t* connection_;
  XcbScreenSaverServer server_;
};

}  // namespace

void flushX11(xcb_connection_t* connection) {
  // A flush alone is not enough before _exit: a server that sees the hang-up
  // first drops what it has not read yet, the restored screen-saver values
  // among it. A round trip returns only once everything before it was done.
  if (connection != nullptr)
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void hangUpX11(xcb_connection_t* connection) {
  // A shutdown, not a close or a disconnect: the descriptor stays valid for
  // Qt's reader thread, which only sees the end of the stream before _exit.
  if (connection != nullptr) shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
}

std::optional<ScreenSaverValues> XcbScreenSaverServer::values() {
  xcb_connection_t* connection = connection_ ? connection_() : nullptr;
  if (connection == nullptr) return std::nullopt;
  xcb_get_screen_saver_reply_t* reply =
      xcb_get_screen_saver_reply(connection, xcb_get_screen_saver(connection), nullptr);
  if (reply == nullptr) return std::nullopt;
  ScreenSaverValues found{reply->timeout, reply->interval, reply->prefer_blanking, reply->allow_exposures};
  std::free(reply);
  return found;
}

void XcbScreenSaverServer::setValues(const ScreenSaverValues& values) {
  xcb_connection_t* connection = connection_ ? connection_() : nullptr;
  if (connection == nullptr) return;
  xcb_set_screen_saver(connection, static_cast<int16_t>(values.timeout),
                       static_cast<int16_t>(values.interval), static_cast<uint8_t>(values.preferBlanking),
                       static_cast<uint8_t>(values.allowExposures));
  xcb_flush(connection);
}

void XcbScreenSaverServer::suspendOwnSaver(bool suspended) {
  xcb_connection_t* connection = connection_ ? connection_() : nullptr;
  if (connection == nullptr) return;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
  if (extension == nullptr || !extension->present) return;
  // Suspend came with version 1.1 of MIT-SCREEN-SAVER; the server is told
  // which version we speak first.
  xcb_discard_reply(connection, xcb_screensaver_query_version(connection, 1, 1).sequence);
  xcb_screensaver_suspend(connection, suspended ? 1 : 0);
  // A suspension keeps the server's saver from coming on, but one already on
  // (an idle tool started us on its timeout) stays on over us until reset.
  if (suspended) xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
  xcb_flush(connection);
}

std::unique_ptr<ScreenSaverServer> XcbScreenSaverServer::connectTo(const char* display) {
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<OwnConnectionServer>(connection);
}

std::optional<ScreenSaverValues> valuesToPutBack(const std::optional<ScreenSaverValues>& found,
                                                 const std::optional<ScreenSaverValues>& left,
                                                 const std::optional<ScreenSaverValues>& now) {
  if (!found) return std::nullopt;
  if (left && now && *now != *left) return std::nullopt;
  return found;
}

X11SystemSettings::X11SystemSettings(ScreenSaverServer& server, std::function<void(bool)> hidePointer,
                                     std::function<std::unique_ptr<ScreenSaverServer>()> reconnect,
                                     DisplayPowerWatch* displayPower)
    : server_(server),
      hidePointer_(std::move(hidePointer)),
      reconnect_(std::move(reconnect)),
      displayPower_(displayPower) {}

X11SystemSettings::~X11SystemSettings() {
  if (owingRestore == this) owingRestore = nullptr;
}

int X11SystemSettings::showCursor(bool show) {
  const int before = cursorCount_;
  cursorCount_ += show ? 1 : -1;
  if (hidePointer_) {
    if (before >= 0 && cursorCount_ < 0) hidePointer_(true);
    if (before < 0 && cursorCount_ >= 0) hidePointer_(false);
  }
  return cursorCount_;
}

void X11SystemSettings::rememberScreenSaver() {
  found_ = server_.values();
}

void X11SystemSettings::activateScreenSaver() {
  // First, while the user's idle time is still theirs: the suspension below
  // resets it.
  if (displayPower_ != nullptr) displayPower_->takeOver();
  std::optional<ScreenSaverValues> now = server_.values();
  if (!now) return;
  if (now->timeout == 0) {
    // -1 asks the server for its default timeout.
    now->timeout = -1;
    server_.setValues(*now);
  }
  // The server's own saver would come on over ours once its timeout ran out
  // while the contest plays.
  server_.suspendOwnSaver(true);
  // As the server holds them now: the default timeout is its own number.
  left_ = server_.values();
  restoreOwed_ = true;
  if (reconnect_ && owingRestore == nullptr) {
    static const bool hooked = std::atexit(restoreOwedAtExit) == 0;
    if (hooked) owingRestore = this;
  }
}

void X11SystemSettings::restoreScreenSaver() {
  restoreOn(server_);
}

void X11SystemSettings::restoreOn(ScreenSaverServer& server) {
  if (const std::optional<ScreenSaverValues> back = valuesToPutBack(found_, left_, server.values()))
    server.setValues(*back);
  if (restoreOwed_) server.suspendOwnSaver(false);
  restoreOwed_ = false;
}

void X11SystemSettings::restoreOverNewConnection() {
  if (!restoreOwed_ || !reconnect_) return;
  // Only ever once: the restore is no longer owed, whatever comes of it.
  restoreOwed_ = false;
  if (const std::unique_ptr<ScreenSaverServer> fresh = reconnect_()) {
    if (const std::optional<ScreenSaverValues> back = valuesToPutBack(found_, left_, fresh->values()))
      fresh->setValues(*back);
  }
}

}  // namespace platform
