#pragma once

#include <optional>
#include <string>

namespace platform {

// What the program needs of the process's limits before Qt starts: spare
// descriptors, address space and a thread of its own. Short of any of them
// Qt and GLib abort part-way (GLib's "Creating pipes for GWakeup"), or wait
// for ever on a thread that never started (Qt's session-bus thread, under
// showFullScreen). Nothing on the desktop has changed yet at that point, so
// one line and status 1 are the whole of the failure.
//
// The line to say when something is short, empty when all is there.
std::optional<std::string> startingShortage();

// Descriptors that can still be opened, counted up to `wanted`.
int freeDescriptors(int wanted);

}  // namespace platform
