#pragma once

// A private headless GNOME Shell: mutter on virtual monitors, with
// Xwayland where asked, a system bus, a session bus and a runtime directory
// of its own, so parallel tests never share a socket or a name. Under root the
// session belongs to `nobody`, as in CI.
//
// Everything the session starts (the buses, the shell, and what they start
// in turn: at-spi, dconf-service and the like, which leave their parents
// and would outlive them) runs in a PID namespace of its own. When its
// first process ends, the kernel kills the rest, so nothing is left behind.
//
// The shell runs in unsafe mode: in GNOME 43 that is what lets a caller
// other than GNOME's own tools use org.gnome.Shell.Eval and take
// screenshots through org.gnome.Shell.Screenshot. Input comes from mutter's
// RemoteDesktop API: a virtual pointer and keyboard that the compositor
// treats as real devices.

#include <gio/gio.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Process.h"

namespace gnome {

using namespace support;

// Generous: a shell starting beside the rest of the suite on a loaded
// machine once took over 30 s; a broken one says so at once by ending.
inline constexpr Millis SHELL_START_TIMEOUT = 90s;
// For the shell to act on input or a change: a window mapped, a dialog up.
inline constexpr Millis SHELL_SETTLE_TIMEOUT = 10s;
// Asked to end with SIGTERM, before the whole namespace is killed.
inline constexpr Millis SHELL_STOP_GRACE = 5s;
// A child of the shell's that has not become another program by then
// never will: between fork and exec a child takes microseconds, and even
// a starved one no more than a few scheduler ticks.
inline constexpr Millis SHELL_FORK_STUCK_AFTER = 2s;

// evdev codes, as RemoteDesktop takes them.
inline constexpr std::uint32_t KEY_ESC = 1;
inline constexpr std::uint32_t KEY_ENTER = 28;
inline constexpr std::uint32_t KEY_LEFTSHIFT = 42;
inline constexpr std::uint32_t KEY_X = 45;
inline constexpr std::uint32_t KEY_LEFTMETA = 125;
inline constexpr int BTN_LEFT = 0x110;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  friend std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
  }
};

struct Size {
  int width = 1024, height = 768;
};

// A window as the shell's window list has it.
struct ShellWindow {
  std::string title;
  // The Wayland app_id, or the X11 class.
  std::string wmClass;
  bool fullscreen = false;
  int monitor = -1;
  Rect frame;
  bool focused = false;
};

// The screen as the shell's screenshot has it: 0xRRGGBB, rows top down,
// the whole layout's bounding box.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const;
};

class GnomeShellSession {
 public:
  struct Setup {
    // One --virtual-monitor each, placed left to right from the first, the
    // primary.
    std::vector<Size> monitors = {Size{}};
    // Xwayland, which mutter starts when an X client first connects.
    bool xwayland = false;
  };
  struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
  };

  // Why no session can run here (gnome-shell or a tool it needs is not
  // installed), or nothing when one can.
  static std::optional<std::string> unavailable();

  // Returns once the Wayland socket takes connections, the shell has
  // finished starting, the overview it opens at start is closed again, and
  // the virtual input devices exist, the pointer in the middle of the
  // primary monitor; fails with the shell's log otherwise.
  explicit GnomeShellSession(const Setup& setup);
  GnomeShellSession() : GnomeShellSession(Setup{}) {}
  ~GnomeShellSession();
  GnomeShellSession(const GnomeShellSession&) = delete;
  GnomeShellSession& operator=(const GnomeShellSession&) = delete;

  // SIGTERM to the shell; once it has ended, the namespace goes with
  // everything in it. Ends with SIGKILL for all if the shell does not.
  void stop();
  // Processes of the session's namespace still alive, as "pid name";
  // empty once stop() has returned.
  std::vector<std::string> processesLeft() const;

  const std::string& waylandDisplay() const { return waylandDisplay_; }
  const std::string& xDisplay() const { return xDisplay_; }
  std::filesystem::path waylandSocket() const { return runtimeDir_ / waylandDisplay_; }
  const std::filesystem::path& runtimeDir() const { return runtimeDir_; }
  // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS: a client
  // of the session; DISPLAY too where it has Xwayland.
  std::map<std::string, std::string> environment() const;
  const User& user() const { return user_; }
  // `argv` run as user(): behind setpriv when we are root.
  std::vector<std::string> asUser(const std::vector<std::string>& argv) const;
  std::string log() const;

  // JavaScript run inside the shell; its result as JSON text. Fails with
  // the shell's exception if it threw.
  std::string eval(const std::string& code);
  std::vector<Rect> monitors();
  std::vector<ShellWindow> windows();
  bool overviewVisible();
  // What the shell's modal dialogs say, every label of each, joined: GNOME
  // asks the user through one before it lets a client inhibit shortcuts.
  std::vector<std::string> dialogs();
  // The titles of the notifications the shell holds: a banner of one lies
  // over every window, a full-screen one too.
  std::vector<std::string> notifications();
  // The pointer's place in the global space.
  std::pair<int, int> pointer();
  // The whole screen, with the pointer drawn in on request, as the shell
  // composes it: what a user sees.
  Image capture(bool withCursor = false);

  // Relative motion, as a mouse gives it.
  void moveBy(double dx, double dy);
  // There by relative steps, checked with the shell.
  void moveTo(int x, int y);
  void button(int code, bool pressed);
  void click(int code = BTN_LEFT);
  void key(std::uint32_t code, bool pressed);
  void tap(std::uint32_t code);

 private:
  GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                 GVariant* args, const char* replyType);
  void remoteDesktop(const char* method, GVariant* args);
  void waitForShell(Process& shell);
  // Ends children of the shell's that are stuck between fork and exec.
  void endStuckForks();

  User user_;
  TempDir dir_{"tarvolin-gnome"};
  std::filesystem::path runtimeDir_;
  std::string waylandDisplay_ = "wayland-0";
  bool xwayland_ = false;
  // The X display mutter keeps for Xwayland, which it starts on the first
  // X client; empty without Xwayland.
  std::string xDisplay_;
  // Mutter's cookie for it: Xwayland lets no client in without one.
  std::string xAuthority_;
  std::string busAddress_;
  std::unique_ptr<Process> process_;
  // The session's first process, pid 1 inside: the shell script.
  pid_t leader_ = -1;
  std::string namespaceId_;
  // When each child of the shell's that was still the shell was first seen.
  std::map<pid_t, Clock::time_point> forksSeen_;
  GDBusConnection* bus_ = nullptr;
  std::string inputSession_;
  bool stopped_ = false;
};

}  // namespace gnome
