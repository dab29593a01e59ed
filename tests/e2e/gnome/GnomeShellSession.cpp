#include "GnomeShellSession.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/Failure.h"

namespace gnome {

namespace {

using nlohmann::json;

// The shell's log is long; a failure quotes its end.
std::string tail(const std::string& text, std::size_t most = 1500) {
  std::string last = text.size() > most ? "..." + text.substr(text.size() - most) : text;
  std::replace(last.begin(), last.end(), '\n', ' ');
  return last;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file.flush()) fail("cannot write " + path.string());
}

void own(const std::filesystem::path& path, uid_t uid, gid_t gid) {
  if (chown(path.c_str(), uid, gid) != 0) fail("chown " + path.string() + ": " + std::strerror(errno));
}

bool takesConnections(const std::filesystem::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::string pidNamespaceOf(pid_t pid) {
  std::error_code error;
  const auto link = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/pid", error);
  return error ? "" : link.string();
}

// Sessions bring up their own bus each: the session bus lets root in too,
// so the harness, which stays root, can call the shell while everything
// the session starts runs as its user.
constexpr char BUS_CONFIG[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="root"/></policy>
</busconfig>
)";

// PID 1 of the session's namespace, as its user. The shell asks the system
// bus for logind, accounts and the like and carries on without them; a bus
// of our own keeps it off the machine's. SIGTERM is passed on to the shell
// (PID 1 ignores what it has no handler for); when this ends, the kernel
// ends every other process of the namespace.
constexpr char SESSION_SCRIPT[] = R"(set -u
cd "$WORK"
dbus-daemon --config-file="$WORK/bus.conf" --nofork --address="unix:path=$WORK/system-bus" > system-bus.log 2>&1 &
dbus-daemon --config-file="$WORK/bus.conf" --nofork --address="$DBUS_SESSION_BUS_ADDRESS" > session-bus.log 2>&1 &
tries=0
while [ ! -S "$WORK/system-bus" ] || [ ! -S "$XDG_RUNTIME_DIR/bus" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 400 ] || { echo "the buses did not come up" >> shell.log; exit 1; }
  sleep 0.05
done
# As it starts, the shell forks for ibus-daemon and runs JavaScript in the
# child before the exec, while mutter loads the wallpaper in a worker
# thread; a GIO type that worker registers at that moment leaves GLib's
# type lock held in the child for good, and the shell waits on that child
# for ever. A desktop of plain colour loads no file.
gsettings set org.gnome.desktop.background picture-options none >> shell.log 2>&1
# WAYLAND_DISPLAY is for clients: in mutter's own environment it would be
# taken for a parent compositor.
gnome-shell --headless --unsafe-mode $X11 --wayland-display "$SOCKET_NAME" $MONITORS >> shell.log 2>&1 &
shell=$!
trap 'kill -TERM "$shell" 2>/dev/null' TERM
wait "$shell"
status=$?
while kill -0 "$shell" 2>/dev/null; do
  wait "$shell"
  status=$?
done
exit "$status"
)";

// Whether the seat has a keyboard. Up to GNOME 48 the seat keeps a logical
// keyboard, there once a device is; GNOME 50's seat has none (nor a
// device's mode), only its devices, among which the virtual keyboard shows.
constexpr char KEYBOARD_ADDED[] = R"((() => {
  const Clutter = imports.gi.Clutter;
  const seat = Clutter.get_default_backend().get_default_seat();
  if (typeof seat.get_keyboard === 'function') return seat.get_keyboard() !== null;
  return seat.list_devices().some(d => d.get_device_type() === Clutter.InputDeviceType.KEYBOARD_DEVICE);
})())";

}  // namespace

std::uint32_t Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height)
    fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the image");
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

std::optional<std::string> GnomeShellSession::unavailable() {
#ifndef E2E_GNOME_SHELL
  return "gnome-shell is not installed (Debian: apt-get install --no-install-recommends gnome-shell), or was "
         "not when the build was configured";
#else
  if (access(E2E_GNOME_SHELL, X_OK) != 0) return std::string(E2E_GNOME_SHELL) + " is no longer installed";
  // unshare's PID namespace is what lets us end all that the session
  // starts, daemons that leave their parents included.
  if (geteuid() != 0) return "the GNOME Shell session needs root, for a PID namespace of its own";
  if (getpwnam("nobody") == nullptr) return "there is no user nobody to run GNOME Shell as";
  return std::nullopt;
#endif
}

GnomeShellSession::GnomeShellSession(const Setup& setup) {
#ifdef E2E_GNOME_SHELL
  if (const auto reason = unavailable()) fail(*reason);
  const passwd* account = getpwnam("nobody");
  user_ = {account->pw_uid, account->pw_gid, account->pw_name};
  const std::filesystem::path work = dir_.path();
  runtimeDir_ = work / "runtime";
  const std::filesystem::path home = work / "home";
  // A runtime dir must be its user's alone.
  if (mkdir(runtimeDir_.c_str(), 0700) != 0 || mkdir(home.c_str(), 0700) != 0)
    fail("mkdir in " + work.string() + ": " + std::strerror(errno));
  writeFile(work / "bus.conf", BUS_CONFIG);
  writeFile(work / "session.sh", SESSION_SCRIPT);
  // Without GDM the shell has no screen lock, and tells a profile so once,
  // in a banner at the top of the screen, some moments after its start-up
  // is over; banners stay while the user is idle. Over the saver it hid the
  // frame's top rows from the screenshots. A user's profile has long since
  // been told: the note that it was is there already.
  const std::filesystem::path data = home / ".local", shellData = data / "share" / "gnome-shell";
  std::filesystem::create_directories(shellData);
  writeFile(shellData / "lock-warning-shown", "");
  for (const auto& path : {work, runtimeDir_, home, work / "bus.conf", work / "session.sh", data,
                           data / "share", shellData, shellData / "lock-warning-shown"})
    own(path, user_.uid, user_.gid);
  busAddress_ = "unix:path=" + (runtimeDir_ / "bus").string();

  xwayland_ = setup.xwayland;
  if (xwayland_) {
    // Mutter puts Xwayland's socket there, as its user; a booted system
    // has the directory open to all (systemd-tmpfiles makes it), a fresh
    // chroot may not have it yet.
    const std::filesystem::path sockets = "/tmp/.X11-unix";
    std::error_code ignored;
    std::filesystem::create_directory(sockets, ignored);
    if (chmod(sockets.c_str(), 01777) != 0)
      fail("chmod 1777 " + sockets.string() + ": " + std::strerror(errno));
  }
  std::string monitors;
  for (const Size& size : setup.monitors)
    monitors += " --virtual-monitor " + std::to_string(size.width) + "x" + std::to_string(size.height);
  Process::Setup start;
  // No /proc of its own: a chroot (as the pristine checks run in) cannot
  // mount one, and the harness reads the namespace from outside anyway.
  start.argv = {E2E_UNSHARE, "--pid", "--fork", "--kill-child"};
  for (const std::string& arg : asUser({"/bin/sh", (work / "session.sh").string()}))
    start.argv.push_back(arg);
  start.env = {{"PATH", "/usr/bin:/bin"},
               {"HOME", home.string()},
               {"WORK", work.string()},
               {"XDG_RUNTIME_DIR", runtimeDir_.string()},
               {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
               {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (work / "system-bus").string()},
               {"SOCKET_NAME", waylandDisplay_},
               {"MONITORS", monitors},
               {"X11", setup.xwayland ? "" : "--no-x11"}};
  start.stderrPath = work / "unshare.log";
  process_ = std::make_unique<Process>(start);

  try {
    waitForShell(*process_);
  } catch (...) {
    stop();
    throw;
  }
#else
  (void)setup;
  fail(*unavailable());
#endif
}

GnomeShellSession::~GnomeShellSession() {
  stop();
}

void GnomeShellSession::waitForShell(Process& shell) {
  const auto deadline = Clock::now() + SHELL_START_TIMEOUT;
  const auto ended = [&] {
    fail("GNOME Shell ended as it started: " + tail(log() + readFile(dir_.path() / "unshare.log")));
  };
  // A shell that hangs as it starts is mostly waiting on a service that the
  // session's bus started for it: what ran in the session, in what state
  // and where it waited, and what the bus said, tell which one.
  const auto tooLong = [&](const std::string& what) {
    std::string running;
    for (const std::string& process : processesLeft()) {
      const std::string pid = process.substr(0, process.find(' '));
      const std::string stat = readFile("/proc/" + pid + "/stat");
      const std::size_t state = stat.rfind(") ");
      running += " " + process + " [" + (state == std::string::npos ? "?" : stat.substr(state + 2, 1)) + " " +
                 readFile("/proc/" + pid + "/wchan") + "]";
    }
    fail("GNOME Shell did not " + what + " in " + std::to_string(SHELL_START_TIMEOUT.count()) +
         " ms; its log: " + tail(log()) + "; the session's processes:" + running +
         "; its bus: " + tail(readFile(dir_.path() / "session-bus.log"), 600));
  };

  // unshare's child, PID 1 inside: the one SIGTERM goes to.
  const std::filesystem::path children =
      "/proc/" + std::to_string(shell.pid()) + "/task/" + std::to_string(shell.pid()) + "/children";
  while (leader_ < 0) {
    std::istringstream listed(readFile(children));
    if (pid_t pid = 0; listed >> pid) {
      leader_ = pid;
      namespaceId_ = pidNamespaceOf(pid);
    }
    if (leader_ < 0) {
      if (!shell.running()) ended();
      if (Clock::now() >= deadline) tooLong("start");
      sleepFor(10ms);
    }
  }

  while (!takesConnections(runtimeDir_ / "bus") || !takesConnections(waylandSocket())) {
    if (!shell.running()) ended();
    if (Clock::now() >= deadline) tooLong("open its Wayland socket");
    sleepFor(20ms);
  }
  GError* error = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(
      busAddress_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus_ == nullptr) {
    const std::string problem = error->message;
    g_error_free(error);
    fail("cannot reach the session bus: " + problem);
  }

  // The shell owns its name early, and says when its start-up is over.
  std::string last;
  for (;;) {
    try {
      if (eval("Main.layoutManager._startingUp") == "false") break;
    } catch (const std::runtime_error& problem) {
      last = problem.what();
    }
    if (!shell.running()) ended();
    endStuckForks();
    if (Clock::now() >= deadline) tooLong("finish starting (" + last + ")");
    sleepFor(50ms);
  }
  // GNOME opens on the overview; a user's session shows the desktop, which
  // is what a saver comes over. Without animations, the shell's changes are
  // done in one frame, so what is read back is never halfway.
  const auto closeOverview = [&](auto until) {
    eval("Main.overview.hide(); true");
    while (overviewVisible()) {
      if (Clock::now() >= until) tooLong("close its overview");
      sleepFor(20ms);
    }
  };
  eval(
      "new imports.gi.Gio.Settings({schema_id: 'org.gnome.desktop.interface'})"
      ".set_boolean('enable-animations', false); true");
  closeOverview(deadline);
  if (xwayland_) {
    // Mutter names the display and the cookie its clients are to use in
    // its own environment, before Xwayland runs.
    const auto variable = [this](const char* name) {
      const std::string value = eval(std::string("imports.gi.GLib.getenv('") + name + "')");
      if (value.size() < 3 || value.front() != '"')
        fail(std::string("GNOME Shell has no ") + name + ": " + value);
      return value.substr(1, value.size() - 2);
    };
    xDisplay_ = variable("DISPLAY");
    xAuthority_ = variable("XAUTHORITY");
  }

  GVariant* created = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                           "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)");
  const gchar* path = nullptr;
  g_variant_get(created, "(&o)", &path);
  inputSession_ = path;
  g_variant_unref(created);
  // Mutter ends a remote desktop session when its caller leaves the bus:
  // it lives as long as our connection.
  remoteDesktop("Start", nullptr);
  // Mutter adds the session's keyboard to the seat at its first key, and
  // that key goes to no client: a user's seat has its keyboard from the
  // start. A lone Shift press binds nothing.
  tap(KEY_LEFTSHIFT);
  const auto keyboardDeadline = Clock::now() + SHELL_START_TIMEOUT;
  while (eval(KEYBOARD_ADDED) != "true") {
    if (Clock::now() >= keyboardDeadline) tooLong("add the session's keyboard");
    sleepFor(20ms);
  }
  // A user's pointer rests on the desktop. GNOME 43 and 48 start it at
  // (16, 16); GNOME 50 at (0, 0), on the hot corner, whose first move from
  // there opens the overview. It goes to the middle of the primary monitor
  // (which also adds the session's pointer to the seat), and the overview
  // the corner may have opened closes again.
  const Rect primary = monitors().front();
  moveTo(primary.x + primary.width / 2, primary.y + primary.height / 2);
  closeOverview(Clock::now() + SHELL_START_TIMEOUT);
}

void GnomeShellSession::stop() {
  if (stopped_ || !process_) return;
  stopped_ = true;
  if (bus_ != nullptr) {
    g_object_unref(bus_);
    bus_ = nullptr;
  }
  if (leader_ > 0 && process_->running()) kill(leader_, SIGTERM);
  if (!process_->waitExit(SHELL_STOP_GRACE)) {
    // unshare takes its child along, and with it the namespace.
    process_->kill();
    process_->waitExit(KILL_REAP_TIMEOUT);
  }
}

// As it starts, GNOME Shell forks for ibus-daemon and runs JavaScript in
// the child before the exec, while its other threads go on. A GLib type
// that one of them registers at that moment (mutter's wallpaper loader
// most often, hence the plain desktop; polkit's, GTK's and GDBus's too)
// leaves GLib's type lock held in the child for good, and the shell waits
// on the child for ever. Ended, the child is to the shell a program that
// could not start, as ibus-daemon, which the session lacks, would have been
// anyway, and the shell carries on. It is said on stderr, so a test's
// output shows it.
void GnomeShellSession::endStuckForks() {
  const auto parentOf = [](const std::string& pid) -> std::string {
    const std::string stat = readFile("/proc/" + pid + "/stat");
    const std::size_t end = stat.rfind(") ");
    if (end == std::string::npos) return "";
    std::istringstream fields(stat.substr(end + 2));
    std::string state, parent;
    fields >> state >> parent;
    return parent;
  };
  std::map<pid_t, Clock::time_point> seen;
  const std::vector<std::string> processes = processesLeft();
  for (const std::string& process : processes) {
    const std::string pid = process.substr(0, process.find(' '));
    if (process.substr(pid.size() + 1) != "gnome-shell") continue;
    const std::string parent = parentOf(pid);
    const bool childOfTheShell =
        std::any_of(processes.begin(), processes.end(),
                    [&](const std::string& other) { return other == parent + " gnome-shell"; });
    if (!childOfTheShell) continue;
    const pid_t child = static_cast<pid_t>(std::stol(pid));
    const auto first = forksSeen_.find(child);
    seen[child] = first != forksSeen_.end() ? first->second : Clock::now();
    if (Clock::now() - seen[child] < SHELL_FORK_STUCK_AFTER) continue;
    std::fprintf(stderr, "GNOME Shell's child %s was stuck between fork and exec (%s): ended it\n",
                 pid.c_str(), readFile("/proc/" + pid + "/wchan").c_str());
    kill(child, SIGKILL);
    seen.erase(child);
  }
  forksSeen_ = std::move(seen);
}

std::vector<std::string> GnomeShellSession::processesLeft() const {
  std::vector<std::string> left;
  if (namespaceId_.empty()) return left;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pidNamespaceOf(static_cast<pid_t>(std::stol(name))) != namespaceId_) continue;
    std::string command = readFile(entry.path() / "comm");
    if (!command.empty() && command.back() == '\n') command.pop_back();
    left.push_back(name + " " + command);
  }
  return left;
}

std::map<std::string, std::string> GnomeShellSession::environment() const {
  std::map<std::string, std::string> env{{"WAYLAND_DISPLAY", waylandDisplay_},
                                         {"XDG_RUNTIME_DIR", runtimeDir_.string()},
                                         {"DBUS_SESSION_BUS_ADDRESS", busAddress_}};
  if (!xDisplay_.empty()) {
    env["DISPLAY"] = xDisplay_;
    env["XAUTHORITY"] = xAuthority_;
  }
  return env;
}

std::vector<std::string> GnomeShellSession::asUser(const std::vector<std::string>& argv) const {
  return support::asUser(user_.uid, user_.gid, argv);
}

std::string GnomeShellSession::log() const {
  return readFile(dir_.path() / "shell.log");
}

GVariant* GnomeShellSession::call(const char* destination, const char* path, const char* interface,
                                  const char* method, GVariant* args, const char* replyType) {
  if (bus_ == nullptr) fail(std::string("no bus to call ") + method + " on");
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, destination, path, interface, method, args, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(SHELL_SETTLE_TIMEOUT.count()), nullptr, &error);
  if (reply == nullptr) {
    const std::string problem = error->message;
    g_error_free(error);
    fail(std::string(interface) + "." + method + ": " + problem);
  }
  return reply;
}

void GnomeShellSession::remoteDesktop(const char* method, GVariant* args) {
  if (inputSession_.empty()) fail(std::string("no input session for ") + method);
  g_variant_unref(call("org.gnome.Mutter.RemoteDesktop", inputSession_.c_str(),
                       "org.gnome.Mutter.RemoteDesktop.Session", method, args, nullptr));
}

std::string GnomeShellSession::eval(const std::string& code) {
  GVariant* reply = call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                         g_variant_new("(s)", code.c_str()), "(bs)");
  gboolean succeeded = FALSE;
  const gchar* result = nullptr;
  g_variant_get(reply, "(b&s)", &succeeded, &result);
  const std::string text = result;
  g_variant_unref(reply);
  if (!succeeded) fail("the shell could not run " + code + ": " + text);
  return text;
}

namespace {

json parsed(const std::string& text, const char* what) {
  try {
    return json::parse(text);
  } catch (const json::exception& problem) {
    fail(std::string("the shell's ") + what + " make no sense: " + problem.what() + ": " + text);
  }
}

Rect rectOf(const json& value) {
  return {value.at("x").get<int>(), value.at("y").get<int>(), value.at("width").get<int>(),
          value.at("height").get<int>()};
}

}  // namespace

std::vector<Rect> GnomeShellSession::monitors() {
  std::vector<Rect> found;
  const json list = parsed(
      eval("Main.layoutManager.monitors.map(m => ({x: m.x, y: m.y, width: m.width, height: m.height}))"),
      "monitors");
  for (const json& monitor : list) found.push_back(rectOf(monitor));
  return found;
}

std::vector<ShellWindow> GnomeShellSession::windows() {
  const json list = parsed(eval(R"(global.get_window_actors().map(a => a.meta_window).map(w => {
        const r = w.get_frame_rect();
        return {title: w.get_title(), wmClass: w.get_wm_class(), fullscreen: w.is_fullscreen(),
                monitor: w.get_monitor(), x: r.x, y: r.y, width: r.width, height: r.height,
                focused: w.has_focus()};
      }))"),
                           "windows");
  std::vector<ShellWindow> found;
  try {
    for (const json& window : list) {
      ShellWindow seen;
      if (window.at("title").is_string()) seen.title = window.at("title");
      if (window.at("wmClass").is_string()) seen.wmClass = window.at("wmClass");
      seen.fullscreen = window.at("fullscreen").get<bool>();
      seen.monitor = window.at("monitor").get<int>();
      seen.frame = rectOf(window);
      seen.focused = window.at("focused").get<bool>();
      found.push_back(seen);
    }
  } catch (const json::exception& problem) {
    fail(std::string("the shell's windows make no sense: ") + problem.what());
  }
  return found;
}

bool GnomeShellSession::overviewVisible() {
  return eval("Main.overview.visible") == "true";
}

std::vector<std::string> GnomeShellSession::dialogs() {
  const json list =
      parsed(eval(R"(Main.layoutManager.modalDialogGroup.get_children().filter(d => d.visible).map(d => {
        const texts = [];
        const walk = a => {
          if (a instanceof imports.gi.St.Label && a.visible && a.text) texts.push(a.text);
          a.get_children().forEach(walk);
        };
        walk(d);
        return texts.join(' | ');
      }))"),
             "dialogs");
  std::vector<std::string> found;
  for (const json& dialog : list) found.push_back(dialog.get<std::string>());
  return found;
}

std::vector<std::string> GnomeShellSession::notifications() {
  const json list =
      parsed(eval("Main.messageTray.getSources().flatMap(s => s.notifications.map(n => String(n.title)))"),
             "notifications");
  std::vector<std::string> found;
  for (const json& title : list) found.push_back(title.get<std::string>());
  return found;
}

std::pair<int, int> GnomeShellSession::pointer() {
  const json at = parsed(eval("global.get_pointer()"), "pointer");
  return {at.at(0).get<int>(), at.at(1).get<int>()};
}

Image GnomeShellSession::capture(bool withCursor) {
  // The shell writes it as the session's user, where that user may.
  static int shots = 0;
  const std::filesystem::path path = runtimeDir_ / ("shot-" + std::to_string(++shots) + ".png");
  g_variant_unref(call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                       "org.gnome.Shell.Screenshot", "Screenshot",
                       g_variant_new("(bbs)", withCursor, FALSE, path.c_str()), "(bs)"));
  const QImage shot = QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
  std::filesystem::remove(path);
  if (shot.isNull()) fail("the shell's screenshot at " + path.string() + " cannot be read");
  Image image;
  image.width = shot.width();
  image.height = shot.height();
  image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(row[x] & 0xFFFFFFu);
  }
  return image;
}

void GnomeShellSession::moveBy(double dx, double dy) {
  remoteDesktop("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
}

void GnomeShellSession::moveTo(int x, int y) {
  const auto deadline = Clock::now() + SHELL_SETTLE_TIMEOUT;
  for (auto at = pointer(); at != std::pair{x, y}; at = pointer()) {
    if (Clock::now() >= deadline)
      fail("the pointer stays at (" + std::to_string(at.first) + ", " + std::to_string(at.second) +
           "), not (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    moveBy(x - at.first, y - at.second);
    sleepFor(10ms);
  }
}

void GnomeShellSession::button(int code, bool pressed) {
  remoteDesktop("NotifyPointerButton", g_variant_new("(ib)", code, pressed));
}

void GnomeShellSession::click(int code) {
  button(code, true);
  button(code, false);
}

void GnomeShellSession::key(std::uint32_t code, bool pressed) {
  remoteDesktop("NotifyKeyboardKeycode", g_variant_new("(ub)", code, pressed));
}

void GnomeShellSession::tap(std::uint32_t code) {
  key(code, true);
  key(code, false);
}

}  // namespace gnome
