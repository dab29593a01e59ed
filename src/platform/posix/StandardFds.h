#pragma once

namespace platform {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed. A daemon may start the program with some of them closed (xautolock
// closes stdout and stderr); the next file opened would take their number,
// and a message for stderr would land in the one-copy socket or the X
// connection. Call it before anything else opens a file.
void openClosedStandardFds();

}  // namespace platform
