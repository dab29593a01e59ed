#pragma once

#include <cstdint>

// Everything the idle runner can be tuned by, and the names it speaks to.
namespace gnome_idle {

// Ten minutes, the idle time X's own saver starts after by default: where
// GNOME never blanks (idle-delay 0) or has no session settings at all.
inline constexpr std::uint64_t DEFAULT_TIMEOUT_SECONDS = 600;
// Where GNOME blanks the screen after idle-delay, the saver starts this
// much earlier by default, so the contest is seen for a minute before the
// shield comes over it: 240 s for GNOME's own 300.
inline constexpr std::uint64_t BLANK_LEAD_SECONDS = 60;
// The default never goes below this, however short idle-delay is: a saver
// after a few seconds would end every pause to read.
inline constexpr std::uint64_t MIN_DEFAULT_TIMEOUT_SECONDS = 30;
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

// gnome-session, whose inhibitors apps take while they play a film.
inline constexpr const char* SESSION_BUS_NAME = "org.gnome.SessionManager";
inline constexpr const char* SESSION_PATH = "/org/gnome/SessionManager";
inline constexpr const char* SESSION_INTERFACE = "org.gnome.SessionManager";
inline constexpr const char* SESSION_INHIBITED_PROPERTY = "InhibitedActions";
// GsmInhibitorFlag's "idle": the session must not be marked idle.
inline constexpr std::uint32_t IDLE_INHIBIT_FLAG = 8;

// The shell's shield: up from the moment GNOME blanks the screen, and while
// it is locked. GNOME Shell offers it under a name of its own, and under
// the public one through a small gjs proxy that D-Bus starts on demand
// (and cannot where gjs is not installed); the same object either way.
inline constexpr const char* SHELL_SHIELD_BUS_NAME = "org.gnome.Shell.ScreenShield";
inline constexpr const char* SHIELD_BUS_NAME = "org.gnome.ScreenSaver";
inline constexpr const char* SHIELD_PATH = "/org/gnome/ScreenSaver";
inline constexpr const char* SHIELD_INTERFACE = "org.gnome.ScreenSaver";

// Where GNOME keeps the idle time after which it blanks, in seconds.
inline constexpr const char* SESSION_SCHEMA = "org.gnome.desktop.session";
inline constexpr const char* IDLE_DELAY_KEY = "idle-delay";

// Exit statuses: a signal ends a run that went well; the world failing us
// and a wrong command line are told apart.
inline constexpr int EXIT_CLEAN = 0;
inline constexpr int EXIT_FAILURE_AT_RUN = 1;
inline constexpr int EXIT_USAGE = 2;

}  // namespace gnome_idle
