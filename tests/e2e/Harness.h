#pragma once

// What the end-to-end tests drive the real program with: a private Xvfb, the
// program as a child process, xdotool for input, and a direct xcb connection
// for reading back windows, pixels, the cursor and the screen-saver values.

#include <sys/resource.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Picture.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using namespace std::chrono_literals;

inline long long millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<Millis>(Clock::now() - start).count();
}

void sleepFor(Millis duration);

// A directory under the system's temp dir, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Children that go through one gate wait just before their exec until it
// opens, so they all set off at the same moment.
class StartingGate {
 public:
  StartingGate();
  ~StartingGate();
  StartingGate(const StartingGate&) = delete;
  StartingGate& operator=(const StartingGate&) = delete;
  // Every waiting child sees the end of the pipe at once.
  void open();
  int waitEnd() const { return fds_[0]; }
  int holdEnd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// How a child ended, as waitpid reports it.
struct ExitStatus {
  int raw = 0;
  bool exitedNormally() const;
  int code() const;
  friend std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
};

// A child process we started ourselves, so its pid is the program's own.
// Killed with SIGKILL if still running when dropped.
class Process {
 public:
  struct Setup {
    std::vector<std::string> argv;  // argv[0] is the path to run
    std::map<std::string, std::string> env;
    std::filesystem::path stdoutPath = "/dev/null";
    std::filesystem::path stderrPath = "/dev/null";
    const StartingGate* gate = nullptr;
    // Standard descriptors (0, 1, 2) the child starts with closed, as a
    // daemon leaves them for the programs it starts.
    std::vector<int> closedFds = {};
  };

  explicit Process(const Setup& setup);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the child has ended within `timeout`, else empty.
  std::optional<ExitStatus> waitExit(Millis timeout);
  void signal(int number);
  void kill();
  // What the child wrote to its stderr file so far.
  std::string stderrText() const;
  std::string stdoutText() const;
  const std::string& commandLine() const { return commandLine_; }
  Clock::time_point startedAt() const { return started_; }
  // When running() or waitExit() first saw it ended.
  std::optional<Clock::time_point> endedAt() const { return ended_; }
  // User and system CPU time: from /proc while it runs, from wait4 once it
  // has ended.
  Millis cpuTime();

 private:
  void reaped(int raw, const rusage& usage);

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  std::optional<Clock::time_point> ended_;
  Millis cpuAtExit_{0};
  std::filesystem::path stdoutPath_;
  std::filesystem::path stderrPath_;
  std::string commandLine_;
  Clock::time_point started_;
};

// Xvfb on a display it picks itself (-displayfd), so parallel tests never
// race for a number.
// Starts Xvfb with `arguments` and waits until it accepts connections.
// Returns the display number it reports, or "" if it never did.
std::string startXvfb(std::unique_ptr<Process>& process, const std::vector<std::string>& arguments,
                      const std::filesystem::path& log);

class XServer {
 public:
  XServer(const std::filesystem::path& logDir, int width, int height);
  ~XServer();
  const std::string& display() const { return display_; }
  // SIGKILL, as a crash would end it; clears the lock and socket it leaves.
  void killOutright();

 private:
  std::unique_ptr<Process> process_;
  std::string display_;
};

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

  // Whether the cursor the server shows now is fully transparent.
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
