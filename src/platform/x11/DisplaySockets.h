#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>

namespace platform {

// Where a local X server named by DISPLAY (":1", "unix:1", ":1.0") listens,
// in the order xcb tries them: Linux's abstract namespace, then the socket
// file. None for a display over TCP or one that does not parse.
struct DisplaySockets {
  sockaddr_un addresses[2]{};
  socklen_t lengths[2]{};
  int count = 0;
};
DisplaySockets localDisplaySockets(const char* display);

// Whether nothing listens at any of them any more; false where there are
// none to try. Safe in a signal handler.
bool nothingListens(const DisplaySockets& sockets);

// Whether the local server takes a connection and answers the first
// request of every client within `limit`: a server that hangs, or a socket
// something else holds and never answers on, would hold xcb_connect (ours
// and Qt's) for ever. True where there are no local sockets to try, or
// none takes the connection: xcb_connect then fails by itself.
bool localDisplayAnswers(const DisplaySockets& sockets, std::chrono::milliseconds limit);

}  // namespace platform
