#pragma once

// What the end-to-end tests drive the real program with: a private Xvfb, the
// program as a child process, xdotool for input, and a direct xcb connection
// for reading back windows, pixels, the cursor and the screen-saver values.
// The processes and the server are the support library's; what is here
// looks at the screen as a user would.

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Basics.h"
#include "Picture.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Time.h"
#include "support/XvfbServer.h"

namespace e2e {

// The servers come from the support library the benchmarks share; the
// tests use them by these names.
using support::StartingGate;
using support::TempDir;
using support::XServer;

struct WindowInfo {
  xcb_window_t id = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};
std::ostream& operator<<(std::ostream& out, const WindowInfo& window);

struct ScreenSaver {
  int timeout = 0;
  int interval = 0;
  int preferBlanking = 0;
  int allowExposures = 0;
  friend bool operator==(const ScreenSaver&, const ScreenSaver&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ScreenSaver& values);
};

// Our own client of the X server: it only looks, apart from the few calls
// that act the way a window manager or the user would.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  xcb_window_t rootWindow() const { return screen_->root; }
  int screenWidth() const { return screen_->width_in_pixels; }
  int screenHeight() const { return screen_->height_in_pixels; }

  // Top-level windows that are mapped and viewable, bottom to top.
  std::vector<WindowInfo> mappedWindows();
  std::optional<WindowInfo> findMapped(const std::string& title);
  // Polls every few ms. Gives up early once `owner` has ended.
  std::optional<WindowInfo> waitForWindow(const std::string& title, Millis timeout, Process* owner = nullptr);
  // Waits for the window to be destroyed. The server destroys a client's
  // windows only once it has read and carried out everything the client
  // sent, so after this no late request of an ended program is in flight.
  bool waitUntilDestroyed(xcb_window_t window, Millis timeout);
  // Every window mapped (MapNotify on the root) since the last call.
  std::vector<xcb_window_t> takeMapNotifies();

  Image grab(int x, int y, int width, int height);
  Image grabScreen() { return grab(0, 0, screenWidth(), screenHeight()); }
  Image grabWindow(const WindowInfo& window) { return grab(window.x, window.y, window.width, window.height); }

  ScreenSaver screenSaver();

  // Whether the cursor the server shows now is fully transparent. One the
  // server will not show us counts as a failed check, and as hidden.
  bool pointerHidden();
  std::pair<int, int> pointer();

  // Whether some other client holds an active grab: we try one and let go.
  bool keyboardGrabbedElsewhere();
  bool pointerGrabbedElsewhere();

  // A wallpaper, as a desktop would have: Xvfb's own root is black, and the
  // saver's black would not show against it.
  void paintDesktop(Pixel color);

  // The close a window manager sends for the title bar's close box.
  void sendDeleteWindow(xcb_window_t window);

  // A viewable window with this title anywhere in the tree, so also inside a
  // window manager's frame; its position is on the root.
  std::optional<WindowInfo> findClient(const std::string& title);
  std::optional<WindowInfo> waitForClient(const std::string& title, Millis timeout, Process* owner = nullptr);
  // The names of the atoms in an ATOM-list property, such as
  // _NET_WM_ALLOWED_ACTIONS; empty while it is unset.
  std::vector<std::string> atomNames(xcb_window_t window, const char* property);
  // Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK).
  bool windowManagerRunning();
  // What a pager or taskbar sends to have the window manager close a window:
  // the manager then does what its close box does.
  void requestClose(xcb_window_t window);
  // Whether the X server's own screen saver is on now (MIT-SCREEN-SAVER).
  bool serverSaverOn();

 private:
  xcb_atom_t atom(const char* name);
  std::string property(xcb_window_t window, xcb_atom_t property);
  void sync();

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t netWmName_ = 0, utf8String_ = 0, wmProtocols_ = 0, wmDeleteWindow_ = 0;
  std::vector<xcb_window_t> mapped_;
};

// A RandR monitor: a named part of the X screen that Qt takes for a screen.
struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Monitor& monitor);
};

// The size of the one X screen a desktop has.
struct ScreenSize {
  int width = 1280, height = 1024;
};

// One private desktop: an X server, our client of it, and a scratch area for
// the program's environment and logs.
class Desktop {
 public:
  struct RunOptions {
    // Environment entries on top of the defaults (DISPLAY, XDG_RUNTIME_DIR,
    // HOME, PATH, LANG); an empty value removes the entry.
    std::map<std::string, std::string> env;
    const StartingGate* gate = nullptr;
    std::vector<int> closedFds = {};
  };
  using Size = ScreenSize;

  explicit Desktop(Size screen = {});
  ~Desktop();

  const std::string& display() const { return server_->display(); }
  XClient& x() { return *client_; }
  const std::filesystem::path& work() const { return work_->path(); }
  // The screen-saver values a fresh server starts with.
  const ScreenSaver& serverDefaults() const { return defaults_; }

  // The program is run as it is unless a runner goes in front of it, such
  // as Wine's loader for tarvolin.scr, with entries for the environment of
  // every run.
  void runProgramThrough(std::vector<std::string> runner, std::map<std::string, std::string> env);

  std::unique_ptr<Process> start(const std::vector<std::string>& arguments, const RunOptions& options);
  std::unique_ptr<Process> start(const std::vector<std::string>& arguments) {
    return start(arguments, RunOptions{});
  }

  // Runs a helper (xdotool, xset, xrandr) on this display and waits for it;
  // what it printed comes back.
  std::string tool(const std::string& program, const std::vector<std::string>& arguments);
  // The same, without waiting.
  std::unique_ptr<Process> startTool(const std::string& program, const std::vector<std::string>& arguments);
  // The same with environment entries on top of the defaults (PATH,
  // DISPLAY, HOME), such as a locale or a bus address.
  std::string tool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& env);
  std::unique_ptr<Process> startTool(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& env);
  void xdotool(const std::vector<std::string>& arguments) { tool(E2E_XDOTOOL, arguments); }
  void xset(const std::vector<std::string>& arguments) { tool(E2E_XSET, arguments); }
  void movePointer(int x, int y);
  // The desktop's scale as GNOME and KDE set it on X11: Xft.dpi in the
  // server's resources, which Qt reads as a program connects.
  void setXftDpi(int dpi);

  // The monitors RandR lists now, by name.
  std::vector<Monitor> monitors();
  // Splits the screen into these monitors in place of the one Xvfb starts
  // with, which spans it all; fails unless RandR then lists just these.
  void setMonitors(const std::vector<Monitor>& monitors);
  // Monitors appearing and going while a program runs, as on a hot-plug.
  void addMonitor(const Monitor& monitor);
  void removeMonitor(const std::string& name);
  XServer& server() { return *server_; }

 private:
  void setMonitor(const Monitor& monitor, const std::string& output);

  std::vector<std::string> runner_;
  std::map<std::string, std::string> runnerEnv_;
  std::unique_ptr<TempDir> work_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<XClient> client_;
  ScreenSaver defaults_;
  int runs_ = 0;
  int tools_ = 0;
};

// Where screenshots for people go: the build tree, named after the test.
std::filesystem::path artifactPath(const std::string& label);

// A figure worth reading after the run: printed, and appended to a log in the
// build tree.
void printFigure(const std::string& what, long long value, const std::string& unit);

}  // namespace e2e
