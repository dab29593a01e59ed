/*
 * Looks Qt's xcb connection up anew at each call, so no stale pointer is kept.
 */
#include "platform/x11/QtConnection.h"

#include <QGuiApplication>

#include "platform/x11/X11SystemSettings.h"

namespace platform {

xcb_connection_t* qtXcbConnection() {
  if (qGuiApp == nullptr) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

void finishQtX11Connection() {
  xcb_connection_t* connection = qtXcbConnection();
  // Flush first: after the hang-up nothing more can be sent.
  flushX11(connection);
  hangUpX11(connection);
}

}  // namespace platform
