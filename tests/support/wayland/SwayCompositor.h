#pragma once

// A private sway on the headless backend, with Xwayland: a whole Wayland
// session in a runtime directory of its own, so parallel tests never share
// a socket. It has no input devices; WaylandInput brings them.
//
// sway will not run as root, so under root (as in CI) the session belongs
// to `nobody`, and what is to run inside it as a user would goes through
// asUser(). We stay root and still reach both servers: root may connect to
// any socket, and the X server is told to let us in.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WaylandInput.h"
#include "support/Files.h"
#include "support/Process.h"

namespace support {

// Generous, as for Xvfb: many sessions starting at once take a while, and
// one that fails says so at once by ending.
inline constexpr Millis SWAY_START_TIMEOUT = 30s;
// For sway to act on a command, a new output to be drawn and the like.
inline constexpr Millis SWAY_SETTLE_TIMEOUT = 10s;
// A session asked to end with SIGTERM, before it is killed outright.
inline constexpr Millis SWAY_STOP_GRACE = 5s;

// The solid colour every output is painted, so a screenshot shows what
// sits on it, and that the background is up at all.
inline constexpr std::uint32_t SWAY_BACKGROUND = 0x336699;

struct SwayOutput {
  std::string name;
  // In the layout's logical pixels.
  Rect rect;
  double scale = 1;
  bool active = false;
  bool focused = false;
};

// A client's window as sway's tree has it.
struct SwayWindow {
  std::string name;
  std::string appId;
  pid_t pid = 0;
  // With sway's border and title bar, and the client's own part of it.
  Rect rect;
  Rect content;
  bool focused = false;
  bool floating = false;
  bool xwayland = false;
};

// Pixels as grim takes them: 8-bit RGB, rows top down.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // 0xRRGGBB.
  std::uint32_t at(int x, int y) const;
};

class SwayCompositor {
 public:
  struct Setup {
    // The size of HEADLESS-1, the one output it starts with, in its own
    // pixels, and its scale.
    int width = 1024, height = 768;
    // Added to the config as they are: bindings and the like.
    std::vector<std::string> config = {};
    bool xwayland = true;
    double scale = 1;
  };
  struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
  };

  // Returns once both sockets take connections, Xwayland runs and the
  // background is drawn; fails with sway's log otherwise.
  explicit SwayCompositor(const Setup& setup);
  SwayCompositor(int width, int height) : SwayCompositor(Setup{width, height}) {}
  // SIGTERM, then SIGKILL, for sway and Xwayland; the runtime dir goes too.
  ~SwayCompositor();
  SwayCompositor(const SwayCompositor&) = delete;
  SwayCompositor& operator=(const SwayCompositor&) = delete;

  // The name, "wayland-1", in runtimeDir().
  const std::string& waylandDisplay() const { return waylandDisplay_; }
  std::filesystem::path waylandSocket() const { return runtimeDir_ / waylandDisplay_; }
  const std::filesystem::path& runtimeDir() const { return runtimeDir_; }
  const std::filesystem::path& ipcSocket() const { return ipcSocket_; }
  // ":N" as Xwayland got it; empty without Xwayland.
  const std::string& xDisplay() const { return xDisplay_; }
  // Sway's children are Xwayland's too; -1 without it.
  pid_t xwaylandPid() const { return xwaylandPid_; }
  Process& process() { return *process_; }
  std::string log() const;

  // WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK and DISPLAY, for a client
  // of the session.
  std::map<std::string, std::string> environment() const;
  // Who the session belongs to.
  const User& user() const { return user_; }
  // `argv` run as user(): behind setpriv when we are root, as it is
  // otherwise. A client that makes files in the session, or that Xwayland
  // is to admit without help, has to run so.
  std::vector<std::string> asUser(const std::vector<std::string>& argv) const;

  // swaymsg with `args` on our IPC socket: what it printed, or a failure
  // with it if sway refused.
  std::string swaymsg(const std::vector<std::string>& args);
  std::vector<SwayOutput> outputs();
  std::vector<SwayWindow> windows();
  // The first window of that title, once there is one.
  std::optional<SwayWindow> waitForWindow(const std::string& name, Millis timeout);
  // wl_seat capabilities of seat0 as sway reports them: 1 pointer,
  // 2 keyboard, 4 touch.
  int seatCapabilities();
  // A new headless output of that size to the right of the layout, once
  // it is in place and, unless a client is to cover it at once, drawn with
  // the background; its name.
  // `width` and `height` are its own pixels; at a `scale` it takes that
  // many times fewer of the layout's.
  std::string addOutput(int width, int height, bool waitForDrawing = true, double scale = 1);

  // grim's screenshot of the whole layout at `path` (PNG, or PPM and JPEG
  // by the extension), with the pointer drawn in on request. Headless
  // outputs have no cursor plane: the pointer is in their frames either
  // way, and the choice tells only on a backend with one.
  void screenshot(const std::filesystem::path& path, bool withCursor = false);
  // The same, read back; `region` of the global space, or all of it, at
  // `scale` image pixels to a pixel of the layout (grim's default: the
  // largest whole scale of an output).
  Image capture(bool withCursor = false, std::optional<Rect> region = std::nullopt,
                std::optional<double> scale = std::nullopt);

 private:
  // Polls until the bottom right pixel of `rect` shows the background.
  void waitForBackground(const Rect& rect, bool fractional = false);
  void findXwayland();
  void grim(const std::vector<std::string>& args);

  User user_;
  TempDir dir_{"tarvolin-sway"};
  std::filesystem::path runtimeDir_;
  std::unique_ptr<Process> process_;
  std::string waylandDisplay_;
  std::filesystem::path ipcSocket_;
  std::string xDisplay_;
  pid_t xwaylandPid_ = -1;
  int xwaylandPidfd_ = -1;
};

}  // namespace support
