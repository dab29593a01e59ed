/*
 * Sets a dialog's X11 hints over Qt's own connection.
 */
#include "platform/x11/X11DialogWindows.h"

#include "platform/x11/QtConnection.h"
#include "platform/x11/WindowHints.h"

namespace platform {

void X11DialogWindows::prepare(QWidget& window, std::string_view caption) {
  xcb_connection_t* connection = qtXcbConnection();
  // winId() creates the native window if none exists yet, so the hints have a target.
  const auto id = static_cast<std::uint32_t>(window.winId());
  setLegacyName(connection, id, caption);
  offerOnlyClose(connection, id);
}

}  // namespace platform
