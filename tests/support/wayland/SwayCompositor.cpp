/*
 * Starts a private sway, waits until it is usable, then drives it through short-lived swaymsg and
 * grim processes. The constructor writes a config and a script into the runtime directory, and
 * learns the sockets and the display from a file that script leaves behind; the later calls rest
 * on those names. Outputs, windows and seats are parsed from swaymsg's JSON on every call, so
 * nothing about the layout is cached. Pixels come back through a PPM file that grim writes, which
 * is also how a new output is known to be painted. The tools write to fixed names in the runtime
 * directory, so calls on one session must not overlap.
 */
#include "SwayCompositor.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/Failure.h"

namespace support {

namespace {

using nlohmann::json;

// Failures are one line; sway and its tools write several.
std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Line ends at the tail are gone by now, so only inner ones turn into blanks: "a\nb\n" comes out
  // as "a b".
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // A failed open and a failed write both show up here, since either leaves the stream in an error
  // state that the insertion itself does not report.
  if (!file.flush()) fail("cannot write " + path.string());
}

// Through syscall(), as in Process: Debian 12's wrappers are unusable from
// C++.
int pidfdOpen(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// A pidfd turns readable when its process ends, which also works for a process that is not our
// child. The deadline is fixed once, so a poll interrupted by a signal goes on with only the time
// left. False means the time ran out or poll failed.
bool endsWithin(int pidfd, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = poll(&ended, 1, millisLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Whether `pixel` is `colour` at some strength, each channel within one
// step of rounding.
bool isShadeOf(std::uint32_t pixel, std::uint32_t colour) {
  const auto channel = [](std::uint32_t value, int shift) {
    return static_cast<double>((value >> shift) & 0xFF);
  };
  // Blue sets the strength, so `colour` must have some blue in it. Against 0x336699, the pixel
  // 0x2D5A87 has 135 / 153 = 0.88 of the blue; green should then be 102 * 0.88 = 90 and red 51 *
  // 0.88 = 45, and both are. Black gives strength 0 and passes, so the caller has to rule it out.
  const double strength = channel(pixel, 0) / channel(colour, 0);
  for (const int shift : {8, 16})
    if (std::abs(channel(pixel, shift) - channel(colour, shift) * strength) > 2) return false;
  return true;
}

// An output's length in the layout, as sway makes it.
int logicalLength(int pixels, double scale) {
  // Rounds to the nearest: 1024 pixels at scale 1.5 are 683. It has to agree with sway to the
  // pixel, because addOutput() compares whole rects for equality.
  return static_cast<int>(std::lround(pixels / scale));
}

}  // namespace

std::uint32_t Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height)
    fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the image");
  // Three bytes a pixel, rows without padding: in an image 4 wide, (1, 2) starts at (2 * 4 + 1) *
  // 3 = 27. The casts come before the multiplication so that a large image does not overflow int.
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

SwayCompositor::SwayCompositor(const Setup& setup) : runtimeDir_(dir_.path()) {
  // sway refuses root; nobody owns nothing, so the session can touch
  // nothing of ours.
  const bool root = geteuid() == 0;
  const passwd* account = root ? getpwnam("nobody") : getpwuid(geteuid());
  if (account == nullptr) fail(root ? "no user nobody to run sway as" : "our own user has no passwd entry");
  // Copied at once: the record belongs to the C library, and a later passwd lookup may overwrite
  // it.
  user_ = {account->pw_uid, account->pw_gid, account->pw_name};
  // mkdtemp made it 0700, as a runtime dir must be.
  if (root && chown(runtimeDir_.c_str(), user_.uid, user_.gid) != 0)
    fail("chown " + runtimeDir_.string() + ": " + std::strerror(errno));

  // Sway runs this once its config is read: its own environment is what
  // tells us the sockets and the display, and the X connection that lets
  // us into Xwayland also has it start, which it otherwise puts off until
  // the first client comes.
  const std::filesystem::path ready = runtimeDir_ / "ready";
  // The status stays 0 unless xhost fails, so a session without Xwayland reports 0 as well.
  std::ostringstream script;
  script << "status=0\n";
  // Our own user is let in anyway; then xhost only lists who may connect.
  if (setup.xwayland)
    script << TARVOLIN_XHOST << (root ? " +si:localuser:root" : "")
           << " > \"$XDG_RUNTIME_DIR/xhost.log\" 2>&1 || status=$?\n";
  // Four lines in a fixed order, read back the same way below; an unset variable leaves its line
  // empty, so the others keep their places. Writing to another name and renaming means that
  // "ready" is never seen half written, and the rename is the very event the watch is set for.
  script << "printf '%s\\n%s\\n%s\\n%s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" \"$DISPLAY\" \"$status\""
         << " > \"$XDG_RUNTIME_DIR/ready.new\"\n"
         << "mv \"$XDG_RUNTIME_DIR/ready.new\" \"$XDG_RUNTIME_DIR/ready\"\n";
  writeFile(runtimeDir_ / "ready.sh", script.str());

  std::ostringstream config;
  // The colour is printed without leading zeros, so SWAY_BACKGROUND needs a first hex digit other
  // than 0 to come out as six digits. The stream is put back to decimal for whatever follows.
  config << "xwayland " << (setup.xwayland ? "enable" : "disable") << "\n"
         << "output HEADLESS-1 mode " << setup.width << "x" << setup.height << " position 0 0 scale "
         << setup.scale << "\n"
         << "output * bg #" << std::hex << SWAY_BACKGROUND << std::dec << " solid_color\n"
         << "default_border none\n"
         << "default_floating_border none\n";
  for (const std::string& line : setup.config) config << line << "\n";
  config << "exec /bin/sh " << (runtimeDir_ / "ready.sh").string() << "\n";
  const std::filesystem::path configPath = runtimeDir_ / "config";
  writeFile(configPath, config.str());

  // Watched before sway starts, so its word cannot come before we listen.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) fail("inotify_init1: " + std::string(std::strerror(errno)));
  if (inotify_add_watch(watch, runtimeDir_.c_str(), IN_MOVED_TO) < 0) {
    // close() may change errno, so the reason is kept first.
    const int error = errno;
    close(watch);
    fail("inotify_add_watch " + runtimeDir_.string() + ": " + std::strerror(error));
  }

  Process::Setup start;
  start.argv = asUser({TARVOLIN_SWAY, "--config", configPath.string()});
  // One headless output gives the HEADLESS-1 that the config names. Without libinput devices the
  // seat starts empty, and pixman draws in software, so no GPU is needed.
  start.env = {
      {"PATH", "/usr/bin:/bin"},    {"HOME", runtimeDir_.string()}, {"XDG_RUNTIME_DIR", runtimeDir_.string()},
      {"WLR_BACKENDS", "headless"}, {"WLR_HEADLESS_OUTPUTS", "1"},  {"WLR_LIBINPUT_NO_DEVICES", "1"},
      {"WLR_RENDERER", "pixman"}};
  start.stdoutPath = runtimeDir_ / "sway.log";
  start.stderrPath = start.stdoutPath;
  // The watch is a bare descriptor that nothing else would close if the start throws.
  try {
    process_ = std::make_unique<Process>(start);
  } catch (...) {
    close(watch);
    throw;
  }

  const auto deadline = Clock::now() + SWAY_START_TIMEOUT;
  bool ended = false;
  // The file decides and the events only wake us: any other file moved into the directory wakes
  // the loop too, and the condition is then simply tested again.
  while (!std::filesystem::exists(ready) && !ended) {
    pollfd events[2] = {{watch, POLLIN, 0}, {process_->pidfd(), POLLIN, 0}};
    const int woken = poll(events, 2, millisLeft(deadline));
    if (woken < 0 && errno == EINTR) continue;
    // 0 is the deadline passing, a negative value a poll that failed for good; both are judged by
    // the test for the file below.
    if (woken <= 0) break;
    // Sway may have written its word just before it ended, so its end counts only while the file
    // is still missing.
    if (events[1].revents != 0) ended = !std::filesystem::exists(ready);
    char drained[4096];
    // The events have to be read off or the next poll would return at once. The descriptor does
    // not block, so the loop stops when the queue is empty.
    while (read(watch, drained, sizeof drained) > 0) {
    }
  }
  close(watch);
  if (!std::filesystem::exists(ready)) {
    std::ostringstream problem;
    problem << "sway did not come up";
    if (!ended)
      problem << " in " << SWAY_START_TIMEOUT.count() << " ms";
    else if (const auto status = process_->waitExit(SWAY_STOP_GRACE))
      problem << " and ended with " << *status;
    // The log goes into the message itself, because the runtime directory is removed when this
    // constructor throws.
    problem << "; its log " << start.stdoutPath.string() << ": " << oneLine(log());
    process_->kill();
    fail(problem.str());
  }

  std::istringstream told(readFile(ready));
  std::string ipc, status;
  std::getline(told, waylandDisplay_);
  std::getline(told, ipc);
  std::getline(told, xDisplay_);
  std::getline(told, status);
  ipcSocket_ = ipc;
  if (waylandDisplay_.empty() || !std::filesystem::is_socket(waylandSocket()))
    fail("sway gave no Wayland socket (\"" + waylandDisplay_ + "\"); its log: " + oneLine(log()));
  if (!std::filesystem::is_socket(ipcSocket_))
    fail("sway gave no IPC socket (\"" + ipc + "\"); its log: " + oneLine(log()));
  if (setup.xwayland) {
    // Asked before the status: without a display xhost has nothing to reach, and the missing
    // Xwayland is the cause worth naming.
    if (xDisplay_.empty()) fail("sway started no Xwayland; its log: " + oneLine(log()));
    if (status != "0")
      fail("xhost could not reach Xwayland on " + xDisplay_ + ": " +
           oneLine(readFile(runtimeDir_ / "xhost.log")));
    findXwayland();
  }
  // The setup counts the output's own pixels but grim's regions are in the layout's, so 1024x768
  // at scale 2 is waited for as 512x384.
  waitForBackground({0, 0, logicalLength(setup.width, setup.scale), logicalLength(setup.height, setup.scale)},
                    setup.scale != std::floor(setup.scale));
}

SwayCompositor::~SwayCompositor() {
  // The runtime directory is still there during all of this: dir_ is a member, so it is destroyed
  // only after this body, and after process_, which is declared later.
  process_->stop(SIGTERM, SWAY_STOP_GRACE);
  if (xwaylandPidfd_ >= 0) {
    // Xwayland ends on its own once sway is gone, but it is not our child:
    // only its pidfd tells us it did.
    if (!endsWithin(xwaylandPidfd_, SWAY_STOP_GRACE)) {
      // Signalled through the pidfd, so a process that has since been given the same number cannot
      // be hit.
      syscall(SYS_pidfd_send_signal, xwaylandPidfd_, SIGKILL, nullptr, 0);
      endsWithin(xwaylandPidfd_, KILL_REAP_TIMEOUT);
    }
    close(xwaylandPidfd_);
  }
}

void SwayCompositor::findXwayland() {
  // wlroots starts it through a child that exits at once, so it is
  // nobody's child by now: found by its display and owner among all.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat owner {};
    // A process can end between the listing and this call, so a failed stat only skips the entry.
    if (stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != user_.uid) continue;
    const std::string line = readFile(entry.path() / "cmdline");
    std::vector<std::string> argv;
    // The arguments are each ended by a NUL: "Xwayland\0:1\0" is 12 bytes, cut at 8 and 11, and
    // the loop stops at 12. The min keeps a last argument that has no NUL.
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find('\0', at), line.size());
      argv.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    // The size comes first, as both elements are read after it. The display tells our Xwayland
    // from those of parallel sessions, which may belong to the same user.
    if (argv.size() < 2 || std::filesystem::path(argv[0]).filename() != "Xwayland" || argv[1] != xDisplay_)
      continue;
    xwaylandPid_ = static_cast<pid_t>(std::stol(pid));
    xwaylandPidfd_ = pidfdOpen(xwaylandPid_);
    if (xwaylandPidfd_ < 0) fail("pidfd_open for Xwayland: " + std::string(std::strerror(errno)));
    return;
  }
  fail("no Xwayland runs on " + xDisplay_ + " though xhost reached it");
}

std::string SwayCompositor::log() const {
  return readFile(runtimeDir_ / "sway.log");
}

std::map<std::string, std::string> SwayCompositor::environment() const {
  std::map<std::string, std::string> env = {{"WAYLAND_DISPLAY", waylandDisplay_},
                                            {"XDG_RUNTIME_DIR", runtimeDir_.string()},
                                            {"SWAYSOCK", ipcSocket_.string()}};
  // Without Xwayland the variable is left out rather than set to an empty text.
  if (!xDisplay_.empty()) env["DISPLAY"] = xDisplay_;
  return env;
}

std::vector<std::string> SwayCompositor::asUser(const std::vector<std::string>& argv) const {
  // Unqualified, the name would find this member, which takes no ids, and the call would not
  // compile.
  return support::asUser(user_.uid, user_.gid, argv);
}

std::string SwayCompositor::swaymsg(const std::vector<std::string>& args) {
  Process::Setup run;
  run.argv = {TARVOLIN_SWAYMSG, "--socket", ipcSocket_.string()};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = {{"PATH", "/usr/bin:/bin"}};
  // Each call uses the same two files, so the output is read and returned before another call can
  // replace it.
  run.stdoutPath = runtimeDir_ / "swaymsg.out";
  run.stderrPath = runtimeDir_ / "swaymsg.err";
  Process swaymsg(run);
  const auto status = swaymsg.waitExit(SWAY_SETTLE_TIMEOUT);
  if (!status)
    fail(swaymsg.commandLine() + " took over " + std::to_string(SWAY_SETTLE_TIMEOUT.count()) + " ms");
  if (!status->exitedZero())
    fail(swaymsg.commandLine() + " ended with " + status->text() + ": " +
         oneLine(swaymsg.stdoutText() + swaymsg.stderrText()));
  return swaymsg.stdoutText();
}

std::vector<SwayOutput> SwayCompositor::outputs() {
  std::vector<SwayOutput> found;
  try {
    // A missing name or rect throws and ends as a failure below, while a missing scale counts as 1
    // and a missing flag as false. A failure of swaymsg itself is no json::exception and passes
    // through with its own message.
    for (const json& output : json::parse(swaymsg({"--raw", "--type", "get_outputs"}))) {
      const json& rect = output.at("rect");
      found.push_back({output.at("name").get<std::string>(),
                       {rect.at("x").get<int>(), rect.at("y").get<int>(), rect.at("width").get<int>(),
                        rect.at("height").get<int>()},
                       output.value("scale", 1.0),
                       output.value("active", false),
                       output.value("focused", false)});
    }
  } catch (const json::exception& problem) {
    fail("sway's outputs make no sense: " + std::string(problem.what()));
  }
  return found;
}

namespace {

// Walks the tree depth first, tiled children before floating ones, and that is the order of
// windows(). Containers that only group others carry no pid and are passed over, but their
// children are still visited.
void collectWindows(const json& node, std::vector<SwayWindow>& found) {
  const std::string type = node.value("type", "");
  if ((type == "con" || type == "floating_con") && node.contains("pid") && node.at("pid").is_number()) {
    const json& rect = node.at("rect");
    const json& inner = node.at("window_rect");
    SwayWindow window;
    window.name = node.value("name", "");
    if (node.contains("app_id") && node.at("app_id").is_string()) window.appId = node.at("app_id");
    window.pid = node.at("pid").get<pid_t>();
    window.rect = {rect.at("x").get<int>(), rect.at("y").get<int>(), rect.at("width").get<int>(),
                   rect.at("height").get<int>()};
    // window_rect is relative to rect: a window at (100, 50) with an inner offset of (2, 20) has
    // its content at (102, 70).
    window.content = {rect.at("x").get<int>() + inner.at("x").get<int>(),
                      rect.at("y").get<int>() + inner.at("y").get<int>(), inner.at("width").get<int>(),
                      inner.at("height").get<int>()};
    window.focused = node.value("focused", false);
    window.floating = type == "floating_con";
    window.xwayland = node.value("shell", "") == "xwayland";
    found.push_back(window);
  }
  for (const char* children : {"nodes", "floating_nodes"})
    if (node.contains(children))
      for (const json& child : node.at(children)) collectWindows(child, found);
}

}  // namespace

std::vector<SwayWindow> SwayCompositor::windows() {
  std::vector<SwayWindow> found;
  try {
    collectWindows(json::parse(swaymsg({"--raw", "--type", "get_tree"})), found);
  } catch (const json::exception& problem) {
    fail("sway's tree makes no sense: " + std::string(problem.what()));
  }
  return found;
}

std::optional<SwayWindow> SwayCompositor::waitForWindow(const std::string& name, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    for (const SwayWindow& window : windows())
      if (window.name == name) return window;
    // Tested after the search, so even a timeout of zero looks once.
    if (Clock::now() >= deadline) return std::nullopt;
    sleepFor(20ms);
  }
}

int SwayCompositor::seatCapabilities() {
  try {
    for (const json& seat : json::parse(swaymsg({"--raw", "--type", "get_seats"})))
      if (seat.at("name") == "seat0") return seat.at("capabilities").get<int>();
  } catch (const json::exception& problem) {
    fail("sway's seats make no sense: " + std::string(problem.what()));
  }
  fail("sway has no seat0");
}

// The new output is recognised as the one whose name was not there before. It goes at the right
// edge of the active outputs: beside a single 832x624 one, 640x480 at scale 2 is expected at (832,
// 0) with a size of 320x240.
std::string SwayCompositor::addOutput(int width, int height, bool waitForDrawing, double scale) {
  std::vector<std::string> before;
  int right = 0;
  for (const SwayOutput& output : outputs()) {
    before.push_back(output.name);
    if (output.active) right = std::max(right, output.rect.x + output.rect.width);
  }
  swaymsg({"create_output"});
  const auto deadline = Clock::now() + SWAY_SETTLE_TIMEOUT;
  std::string name;
  const Rect wanted{right, 0, logicalLength(width, scale), logicalLength(height, scale)};
  bool placed = false;
  while (!placed) {
    for (const SwayOutput& output : outputs()) {
      if (std::find(before.begin(), before.end(), output.name) != before.end()) continue;
      // The command is sent once, when the output is first seen; later rounds only check whether
      // it has taken effect.
      if (name.empty()) {
        name = output.name;
        // Where sway would put it depends on what came before; we say.
        std::ostringstream factor;
        factor << scale;
        swaymsg({"output", name, "mode", std::to_string(width) + "x" + std::to_string(height), "position",
                 std::to_string(right), "0", "scale", factor.str()});
      }
      placed = output.name == name && output.active && output.rect == wanted;
    }
    if (placed) break;
    if (Clock::now() >= deadline)
      fail(name.empty() ? "sway made no new output"
                        : name + " never took its place " + std::to_string(width) + "x" +
                              std::to_string(height) + "+" + std::to_string(right) + "+0");
    sleepFor(10ms);
  }
  if (waitForDrawing) waitForBackground(wanted, scale != std::floor(scale));
  return name;
}

void SwayCompositor::grim(const std::vector<std::string>& args) {
  Process::Setup run;
  run.argv = {TARVOLIN_GRIM};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = {{"PATH", "/usr/bin:/bin"},
             {"WAYLAND_DISPLAY", waylandDisplay_},
             {"XDG_RUNTIME_DIR", runtimeDir_.string()}};
  run.stderrPath = runtimeDir_ / "grim.err";
  Process grim(run);
  const auto status = grim.waitExit(SWAY_SETTLE_TIMEOUT);
  if (!status) fail(grim.commandLine() + " took over " + std::to_string(SWAY_SETTLE_TIMEOUT.count()) + " ms");
  if (!status->exitedZero())
    fail(grim.commandLine() + " ended with " + status->text() + ": " + oneLine(grim.stderrText()));
}

void SwayCompositor::screenshot(const std::filesystem::path& path, bool withCursor) {
  std::string type = "png";
  const std::string extension = path.extension().string();
  // The match is exact and in lower case; any other extension, or none, gives a PNG.
  if (extension == ".ppm") type = "ppm";
  if (extension == ".jpg" || extension == ".jpeg") type = "jpeg";
  std::vector<std::string> args;
  if (withCursor) args.push_back("-c");
  args.insert(args.end(), {"-t", type, path.string()});
  grim(args);
}

Image SwayCompositor::capture(bool withCursor, std::optional<Rect> region, std::optional<double> scale) {
  const std::filesystem::path path = runtimeDir_ / "capture.ppm";
  std::vector<std::string> args;
  if (withCursor) args.push_back("-c");
  if (scale) {
    std::ostringstream factor;
    factor << *scale;
    args.insert(args.end(), {"-s", factor.str()});
  }
  if (region)
    args.insert(args.end(), {"-g", std::to_string(region->x) + "," + std::to_string(region->y) + " " +
                                       std::to_string(region->width) + "x" + std::to_string(region->height)});
  args.insert(args.end(), {"-t", "ppm", path.string()});
  grim(args);

  // Binary PPM: "P6", width, height, 255, one blank, then the pixels.
  std::istringstream file(readFile(path));
  std::string magic;
  int maximum = 0;
  Image image;
  file >> magic >> image.width >> image.height >> maximum;
  // Takes exactly one byte. Skipping all blanks would also eat leading pixel bytes that happen to
  // have the value of a blank or a line end.
  file.get();
  if (!file || magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0)
    fail("grim wrote no 8-bit PPM at " + path.string());
  image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  file.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  // The count is compared because the buffer already has its full size, and a short read would
  // leave zeros that look like black pixels.
  if (file.gcount() != static_cast<std::streamsize>(image.rgb.size()))
    fail("grim's PPM at " + path.string() + " is cut short");
  return image;
}

// For a rect of 1024x768 at the origin the pixel asked for is (1022, 766). What was seen last, a
// colour or a failure to capture, is kept for the message if the time runs out.
void SwayCompositor::waitForBackground(const Rect& rect, bool fractional) {
  // swaybg is a client like any other and paints when it gets to it; the
  // far corner is where a pointer parked at the origin is not. One pixel in
  // from it: at a fractional scale the last one is shared with the next.
  const Rect corner{rect.x + rect.width - 2, rect.y + rect.height - 2, 1, 1};
  const auto deadline = Clock::now() + SWAY_SETTLE_TIMEOUT;
  std::string last = "nothing";
  for (;;) {
    try {
      const std::uint32_t pixel = capture(false, corner).at(0, 0);
      if (pixel == SWAY_BACKGROUND) return;
      // sway 1.10's pixman renderer stretches swaybg's one pixel with a
      // filter at a fractional scale, fading it towards the edges: there
      // the background is its colour at any strength.
      if (fractional && pixel != 0 && isShadeOf(pixel, SWAY_BACKGROUND)) return;
      std::ostringstream seen;
      seen << "#" << std::hex << pixel;
      last = seen.str();
    } catch (const std::runtime_error& problem) {
      // An output not yet in place cannot be captured.
      last = problem.what();
    }
    if (Clock::now() >= deadline)
      fail("the background never showed at (" + std::to_string(corner.x) + ", " + std::to_string(corner.y) +
           "): " + last);
    sleepFor(10ms);
  }
}

}  // namespace support
