/*
 * Builds a watch from an xcb connection's socket and libxcb's error state.
 */
#include "platform/x11/XcbConnectionWatch.h"

#include <xcb/xcb.h>

namespace platform {

std::unique_ptr<ConnectionWatch> watchXcbConnection(xcb_connection_t* connection,
                                                    std::function<void()> lost) {
  if (connection == nullptr) return nullptr;
  // The check keeps the raw pointer, so the connection must outlive it.
  return std::make_unique<ConnectionWatch>(
      xcb_get_file_descriptor(connection), [connection] { return xcb_connection_has_error(connection) != 0; },
      std::move(lost));
}

}  // namespace platform
