#pragma once

#include <functional>
#include <memory>

#include "platform/qt/ConnectionWatch.h"

struct xcb_connection_t;

namespace platform {

// The watch over an xcb connection: its socket, and libxcb's own flag.
std::unique_ptr<ConnectionWatch> watchXcbConnection(xcb_connection_t* connection, std::function<void()> lost);

}  // namespace platform
