#include "platform/X11SystemSettings.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <cstdlib>

namespace platform {

xcb_connection_t* qtXcbConnection() {
  if (qGuiApp == nullptr) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

void flushX11() {
  // A flush alone is not enough before _exit: a server that sees the hang-up
  // first drops what it has not read yet, the restored screen-saver values
  // among it. A round trip returns only once everything before it was done.
  if (xcb_connection_t* connection = qtXcbConnection())
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

int X11SystemSettings::showCursor(bool show) {
  const int before = cursorCount_;
  cursorCount_ += show ? 1 : -1;
  if (qGuiApp != nullptr) {
    if (before >= 0 && cursorCount_ < 0) QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    if (before < 0 && cursorCount_ >= 0) QGuiApplication::restoreOverrideCursor();
  }
  return cursorCount_;
}

std::optional<ScreenSaverValues> X11SystemSettings::screenSaverValues() {
  xcb_connection_t* connection = qtXcbConnection();
  if (connection == nullptr) return std::nullopt;
  xcb_get_screen_saver_reply_t* reply =
      xcb_get_screen_saver_reply(connection, xcb_get_screen_saver(connection), nullptr);
  if (reply == nullptr) return std::nullopt;
  ScreenSaverValues values{reply->timeout, reply->interval, reply->prefer_blanking, reply->allow_exposures};
  std::free(reply);
  return values;
}

void X11SystemSettings::setScreenSaverValues(const ScreenSaverValues& values) {
  xcb_connection_t* connection = qtXcbConnection();
  if (connection == nullptr) return;
  xcb_set_screen_saver(connection, static_cast<int16_t>(values.timeout),
                       static_cast<int16_t>(values.interval), static_cast<uint8_t>(values.preferBlanking),
                       static_cast<uint8_t>(values.allowExposures));
  xcb_flush(connection);
}

void X11SystemSettings::setScreenSaverActive(bool active) {
  std::optional<ScreenSaverValues> values = screenSaverValues();
  if (!values) return;
  const bool isActive = values->timeout != 0;
  if (isActive == active) return;
  // -1 asks the server for its default timeout.
  values->timeout = active ? -1 : 0;
  setScreenSaverValues(*values);
}

}  // namespace platform
