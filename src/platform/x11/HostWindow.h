#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A saver manager (xscreensaver, mate-screensaver, xfce4-screensaver, and
// their settings' previews) makes a window for the saver and names it in
// XSCREENSAVER_WINDOW, in hexadecimal ("0x1a00004") or decimal. The id, or
// empty where the value is no window id.
std::optional<std::uint32_t> hostWindowId(const char* value);

// The window `value` names, where it is one of the X display `display`'s
// windows now, and not a root window: one round trip on a connection of
// its own, made only where the variable is set.
std::optional<std::uint32_t> findHostWindow(const char* display, const char* value);

// The scope of one copy in a host window: one a window, so that each
// monitor's window of a manager gets a contest of its own, and a second
// start in the same window ends at once.
std::string instanceScopeForHost(const std::string& displayScope, std::uint32_t window);

}  // namespace platform
