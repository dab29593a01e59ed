#pragma once

struct xcb_connection_t;

namespace platform {

// Qt's connection to the X server, or null while Qt runs on no X server
// (not yet started, or on another platform plugin).
xcb_connection_t* qtXcbConnection();

// As the program ends: has the X server carry out what Qt's connection
// still owes it, then hangs up, so the server takes our windows away at
// once (see flushX11 and hangUpX11). Nothing where Qt is on no X server.
void finishQtX11Connection();

}  // namespace platform
