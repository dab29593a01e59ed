#pragma once

#include <optional>
#include <string>

namespace platform {

// Why the Wayland compositor that WAYLAND_DISPLAY names was not used, for a
// start that then finds no X display either: its one line tells both.
void noteUnusedWayland(std::string problem);
const std::optional<std::string>& unusedWayland();

}  // namespace platform
