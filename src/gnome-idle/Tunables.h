#pragma once

#include <cstdint>

// Everything the idle runner can be tuned by, and the names it speaks to.
namespace gnome_idle {

// Ten minutes, the idle time X's own saver starts after by default.
inline constexpr std::uint64_t DEFAULT_TIMEOUT_SECONDS = 600;
// A week: a longer wait is a typo more likely than a wish, and the bound
// keeps the watch's interval in milliseconds far from overflow.
inline constexpr std::uint64_t MAX_TIMEOUT_SECONDS = 7 * 24 * 3600;

// How long one call to the compositor may take. Mutter answers at once; a
// compositor that hangs must not hang us with it.
inline constexpr int CALL_TIMEOUT_MS = 10000;

// What the runner starts, and with which switch.
inline constexpr const char* SAVER_NAME = "tarvolin";
inline constexpr const char* SAVER_SWITCH = "/s";

inline constexpr const char* PROGRAM_NAME = "tarvolin-gnome-idle";

// Mutter's idle counter on the session bus.
inline constexpr const char* MONITOR_BUS_NAME = "org.gnome.Mutter.IdleMonitor";
inline constexpr const char* MONITOR_PATH = "/org/gnome/Mutter/IdleMonitor/Core";
inline constexpr const char* MONITOR_INTERFACE = "org.gnome.Mutter.IdleMonitor";

// Exit statuses: a signal ends a run that went well; the world failing us
// and a wrong command line are told apart.
inline constexpr int EXIT_CLEAN = 0;
inline constexpr int EXIT_FAILURE_AT_RUN = 1;
inline constexpr int EXIT_USAGE = 2;

}  // namespace gnome_idle
