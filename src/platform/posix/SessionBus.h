#pragma once

#include <chrono>
#include <string_view>

namespace platform {

// Whether the session bus at `address` (DBUS_SESSION_BUS_ADDRESS's value)
// answers the first line of its handshake within `limit`. Qt's session-bus
// connection waits 25 s for a bus that takes the connection and stays
// silent, once for each thing of Qt's that asks for it, and its
// accessibility bridge asks as the first window shows. An address this
// cannot try (not a Unix socket) counts as answering.
bool sessionBusAnswers(std::string_view address, std::chrono::milliseconds limit);

}  // namespace platform
