#include "platform/x11/X11SystemSettings.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

void flushX11(xcb_connection_t* connection) {
  // A flush alone is not enough before _exit: a server that sees the hang-up
  // first drops what it has not read yet, the restored screen-saver values
  // among it. A round trip returns only once everything before it was done.
  if (connection != nullptr)
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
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
  std::optional<ScreenSaverValues> now = server_.values();
  if (!now || now->timeout != 0) return;
  // -1 asks the server for its default timeout.
  now->timeout = -1;
  server_.setValues(*now);
}

void X11SystemSettings::restoreScreenSaver() {
  if (found_) server_.setValues(*found_);
}

}  // namespace platform
