// The program as a user meets it, each part under its own private Xvfb:
// what the running saver costs the processor (beside a variant that spins
// instead of sleeping), how fast input ends it, how fast its window appears,
// how much memory it keeps. Prints figures; a missed goal is reported, not
// failed on, since timings depend on the machine.
//
// Input comes from XTest requests this program sends itself, so the time
// starts just before the input reaches the server; a run with xdotool is
// kept beside it to show what the tool's own start-up adds.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PumpCounters.h"
#include "platform/Tunables.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

double millis(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}
double seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

// ---------------------------------------------------------------------------
// Settings

// The screens the saver is measured on: the usual one, and an 8K one to
// show what grows with the screen's size.
struct Screen {
  int width = 0;
  int height = 0;
  std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Screen USUAL_SCREEN{1280, 1024};
constexpr Screen LARGE_SCREEN{7680, 4320};

struct Options {
  std::string tarvolin, spinning, counted, xvfb, xdotool;
  // Where Debian's xscreensaver-data puts its hacks; empty skips the peer.
  std::string hacks = "/usr/libexec/xscreensaver";
  double cpuSeconds = 20;
  double warmupSeconds = 1;
  double rssAfterSeconds = 5;
  int quitRuns = 20;
  int startRuns = 10;
  // Between the window showing and the input: the saver has seen the
  // pointer's first position and is deep in its step rhythm.
  Clock::duration settle = 500ms;
  fs::path workDir;
};

double envNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end != text && value > 0 ? value : fallback;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--tarvolin")
      options.tarvolin = value;
    else if (key == "--spinning")
      options.spinning = value;
    else if (key == "--counted")
      options.counted = value;
    else if (key == "--xvfb")
      options.xvfb = value;
    else if (key == "--xdotool")
      options.xdotool = value;
    else if (key == "--hacks")
      options.hacks = value;
    else
      throw BenchFailure("unknown option " + key);
  }
  if (options.tarvolin.empty() || options.spinning.empty() || options.counted.empty() ||
      options.xvfb.empty() || options.xdotool.empty())
    throw BenchFailure(
        "usage: tarvolin_process_bench --tarvolin P --spinning P --counted P --xvfb P --xdotool P");
  // Shorter runs while working on the benchmarks themselves.
  options.cpuSeconds = envNumber("TARVOLIN_BENCH_CPU_SECONDS", options.cpuSeconds);
  options.quitRuns = static_cast<int>(envNumber("TARVOLIN_BENCH_QUIT_RUNS", options.quitRuns));
  options.startRuns = static_cast<int>(envNumber("TARVOLIN_BENCH_START_RUNS", options.startRuns));
  return options;
}

// ---------------------------------------------------------------------------
// Child processes

std::vector<std::string> childEnvironment(const std::string& display,
                                          const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An inherited offscreen platform or another display would put the
    // program somewhere we don't watch.
    if (text.starts_with("DISPLAY=") || text.starts_with("QT_QPA_PLATFORM=") ||
        text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("TARVOLIN_BENCH_"))
      continue;
    env.emplace_back(text);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A process we spawned, watched through a pidfd so its end is seen the
// moment it happens rather than at the next poll of waitpid.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
        int passedFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int firstClosed = 3;
    if (passedFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, passedFd, 3);
      firstClosed = 4;
    }
    // Our X connections and pidfds are no business of the child's.
    posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    spawnedAt_ = Clock::now();
    const int error = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw BenchFailure("cannot start " + argv[0] + ": " + std::strerror(error));
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      throw BenchFailure(std::string("pidfd_open: ") + std::strerror(errno));
    }
    name_ = argv[0];
  }

  ~Child() {
    try {
      if (!reaped_) stop(SIGKILL, 2s);
    } catch (const BenchFailure&) {
      // Already failing; the child is killed either way.
    }
    close(pidfd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  Clock::time_point spawnedAt() const { return spawnedAt_; }

  bool running() {
    pollfd watch{pidfd_, POLLIN, 0};
    return poll(&watch, 1, 0) == 0;
  }

  // When the process was seen gone, or empty if it still runs at the timeout.
  std::optional<Clock::time_point> waitGone(Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd watch{pidfd_, POLLIN, 0};
      const int ready = poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (ready > 0) return Clock::now();
      if (ready == 0) return std::nullopt;
      if (errno != EINTR) throw BenchFailure(std::string("poll: ") + std::strerror(errno));
    }
  }

  int reap() {
    if (!reaped_) {
      if (waitpid(pid_, &status_, 0) != pid_) throw BenchFailure("waitpid failed for " + name_);
      reaped_ = true;
    }
    return status_;
  }

  // Sends `signal`, then SIGKILL if the process outlives `grace`.
  int stop(int signal, Clock::duration grace) {
    if (reaped_) return status_;
    ::kill(pid_, signal);
    if (!waitGone(grace)) ::kill(pid_, SIGKILL);
    return reap();
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  Clock::time_point spawnedAt_;
  std::string name_;
};

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool exitedZero(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---------------------------------------------------------------------------
// A private X server and our connection to it

// libxcb-xtest's headers are not part of the build's dependencies; the one
// request we need is small enough to send through xcb's generic interface.
xcb_extension_t xtestExtension = {"XTEST", 0};
constexpr std::uint8_t XTEST_FAKE_INPUT = 2;

struct FakeInputRequest {
  std::uint8_t majorOpcode;
  std::uint8_t minorOpcode;
  std::uint16_t length;
  std::uint8_t type;
  std::uint8_t detail;
  std::uint8_t pad0[2];
  std::uint32_t time;
  xcb_window_t root;
  std::uint8_t pad1[8];
  std::int16_t rootX;
  std::int16_t rootY;
  std::uint8_t pad2[7];
  std::uint8_t deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36, "the XTest FakeInput request is 36 bytes");

class Xvfb {
 public:
  Xvfb(const Options& options, const std::string& name, Screen screen = USUAL_SCREEN) {
    int fds[2];
    if (pipe(fds) != 0) throw BenchFailure("pipe failed");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    log_ = options.workDir / (name + ".xvfb.log");
    server_ = std::make_unique<Child>(
        std::vector<std::string>{options.xvfb, "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen",
                                 "0", screen.text() + "x24"},
        childEnvironment(":0"), log_, fds[1]);
    close(fds[1]);
    // The number comes once the server takes connections.
    std::string number;
    const Clock::time_point deadline = Clock::now() + 15s;
    for (;;) {
      pollfd watch{fds[0], POLLIN, 100};
      if (poll(&watch, 1, 100) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
      }
      if (Clock::now() > deadline || !server_->running()) break;
    }
    close(fds[0]);
    if (number.empty()) throw BenchFailure("Xvfb gave no display number; see " + log_.string());
    display_ = ":" + number;

    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) throw BenchFailure("cannot connect to Xvfb " + display_);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Every top-level window's map and resize then reaches us as an event.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xtestExtension);
    if (xtest == nullptr || !xtest->present) throw BenchFailure("Xvfb has no XTEST extension");
  }

  ~Xvfb() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    try {
      server_->stop(SIGTERM, 3s);
    } catch (const BenchFailure&) {
      // The Child's own destructor kills it.
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }
  xcb_connection_t* connection() const { return connection_; }
  Child& server() { return *server_; }

  // Queued, not sent: the caller flushes at the moment it times from.
  void fakeInput(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) {
    static const xcb_protocol_request_t request = {2, &xtestExtension, XTEST_FAKE_INPUT, 1};
    FakeInputRequest out{};
    out.type = type;
    out.detail = detail;
    out.root = root_;
    out.rootX = x;
    out.rootY = y;
    iovec parts[4] = {};
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof out;
    xcb_send_request(connection_, 0, parts + 2, &request);
  }

  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      noteError(event);
      std::free(event);
    }
  }

  void noteError(const xcb_generic_event_t* event) {
    if (event->response_type != 0 || errorsShown_ >= 3) return;
    ++errorsShown_;
    const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
    std::fprintf(stderr, "  (X error %d on request %d.%d)\n", error->error_code, error->major_code,
                 error->minor_code);
  }

  struct WindowWanted {
    std::string title;
    int width = 0;  // 0: any size
    int height = 0;
  };

  struct Seen {
    Clock::time_point at;
    xcb_window_t window;
  };

  // When a viewable top-level window of that title and size was first seen,
  // or empty if `child` ended or the timeout came first.
  std::optional<Seen> waitForWindow(const WindowWanted& wanted, Child& child, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<xcb_window_t> candidates;
    const int fd = xcb_get_file_descriptor(connection_);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const Clock::time_point seen = Clock::now();
        noteError(event);
        const int type = event->response_type & 0x7f;
        xcb_window_t window = XCB_NONE;
        if (type == XCB_MAP_NOTIFY) window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        if (type == XCB_CONFIGURE_NOTIFY)
          window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        std::free(event);
        if (window == XCB_NONE) continue;
        if (matches(window, wanted)) return Seen{seen, window};
        if (std::find(candidates.begin(), candidates.end(), window) == candidates.end())
          candidates.push_back(window);
      }
      if (xcb_connection_has_error(connection_)) throw BenchFailure("lost the connection to Xvfb");
      // A title or size set after the map shows up within the 1 ms poll.
      for (xcb_window_t window : candidates)
        if (matches(window, wanted)) return Seen{Clock::now(), window};
      if (Clock::now() > deadline || !child.running()) return std::nullopt;
      pollfd watch{fd, POLLIN, 0};
      poll(&watch, 1, 1);
    }
  }

  struct Ended {
    std::optional<Clock::time_point> unmapped;  // the server saw `window` go
    std::optional<Clock::time_point> gone;      // the process had exited
  };

  // Watches for both at once, so each time is taken as it happens.
  Ended watchEnd(Child& child, xcb_window_t window, Clock::duration timeout) {
    Ended ended;
    const Clock::time_point deadline = Clock::now() + timeout;
    const int fd = xcb_get_file_descriptor(connection_);
    while (!ended.gone && Clock::now() < deadline) {
      pollfd watch[2] = {{child.pidfd(), POLLIN, 0}, {fd, POLLIN, 0}};
      if (poll(watch, 2, 5) < 0 && errno != EINTR) throw BenchFailure("poll failed");
      const Clock::time_point now = Clock::now();
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        noteError(event);
        if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY && !ended.unmapped &&
            reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window)
          ended.unmapped = now;
        std::free(event);
      }
      if (watch[0].revents & POLLIN) ended.gone = now;
    }
    return ended;
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) throw BenchFailure(std::string("cannot intern ") + name);
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
  }

  bool matches(xcb_window_t window, const WindowWanted& wanted) {
    const auto attributesCookie = xcb_get_window_attributes(connection_, window);
    const auto geometryCookie = xcb_get_geometry(connection_, window);
    const auto netNameCookie = xcb_get_property(connection_, 0, window, netWmName_, utf8String_, 0, 256);
    const auto nameCookie =
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    auto* attributes = xcb_get_window_attributes_reply(connection_, attributesCookie, nullptr);
    auto* geometry = xcb_get_geometry_reply(connection_, geometryCookie, nullptr);
    auto* netName = xcb_get_property_reply(connection_, netNameCookie, nullptr);
    auto* name = xcb_get_property_reply(connection_, nameCookie, nullptr);
    auto text = [](xcb_get_property_reply_t* reply) {
      if (reply == nullptr || reply->format != 8) return std::string();
      return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    };
    std::string title = text(netName);
    if (title.empty()) title = text(name);
    const bool ok =
        attributes != nullptr && geometry != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        title == wanted.title &&
        (wanted.width == 0 || (geometry->width == wanted.width && geometry->height == wanted.height));
    std::free(attributes);
    std::free(geometry);
    std::free(netName);
    std::free(name);
    return ok;
  }

  std::unique_ptr<Child> server_;
  fs::path log_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t netWmName_ = XCB_NONE;
  xcb_atom_t utf8String_ = XCB_NONE;
  int errorsShown_ = 0;
};

Xvfb::WindowWanted saverWindow(Screen screen) {
  return {"Form1", screen.width, screen.height};
}
const Xvfb::WindowWanted SAVER_WINDOW = saverWindow(USUAL_SCREEN);
const Xvfb::WindowWanted SETTINGS_WINDOW{"設定", 0, 0};

// ---------------------------------------------------------------------------
// /proc

std::string readFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// utime + stime of every thread, in clock ticks.
long long statTicks(pid_t pid) {
  const std::string line = readFirstLine("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) throw BenchFailure("no /proc stat for pid " + std::to_string(pid));
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long ticks = 0;
  // The text after the name starts at field 3; utime and stime are 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index == 14 || index == 15) ticks += std::stoll(field);
  return ticks;
}

// Time on the processor in nanoseconds, summed over the live threads: finer
// than the ticks, as a check on them.
long long scheduledNanos(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string line = readFirstLine(task.path() / "schedstat");
    if (!line.empty()) total += std::stoll(line.substr(0, line.find(' ')));
  }
  return total;
}

// Times a thread of the process went to sleep and was woken again,
// summed over its live threads, and how many threads there are.
struct Wakeups {
  long long count = 0;
  int threads = 0;
};

Wakeups wakeups(pid_t pid) {
  Wakeups total;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with("voluntary_ctxt_switches:")) {
        total.count += std::stoll(line.substr(line.find(':') + 1));
        ++total.threads;
      }
  }
  return total;
}

long statusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return -1;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  return "unknown";
}

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return CPU_COUNT(&set);
}

// ---------------------------------------------------------------------------
// Figures

struct Summary {
  std::size_t count = 0;
  double median = NAN, p95 = NAN, min = NAN, max = NAN;
};

Summary summarize(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  // Nearest rank: the smallest value at or above 95 % of the runs.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
  s.p95 = values[std::max<std::size_t>(rank, 1) - 1];
  s.min = values.front();
  s.max = values.back();
  return s;
}

void printSummary(const char* label, const Summary& s, const char* unit) {
  std::printf("  %-50s n=%-3zu median %8.2f %s   p95 %8.2f %s   min %8.2f   max %8.2f\n", label, s.count,
              s.median, unit, s.p95, unit, s.min, s.max);
}

struct Goal {
  std::string what;
  std::string measured;
  std::string limit;
  bool met;
};
std::vector<Goal> goals;

void goal(const std::string& what, double value, double limit, const char* format) {
  char measured[64];
  char most[64];
  if (std::isnan(value))
    std::snprintf(measured, sizeof measured, "no figure");
  else
    std::snprintf(measured, sizeof measured, format, value);
  std::snprintf(most, sizeof most, format, limit);
  goals.push_back({what, measured, most, !std::isnan(value) && value <= limit});
}

// ---------------------------------------------------------------------------
// 1. Processor time

struct CpuFigures {
  std::string label;
  double percent = NAN;           // from /proc/PID/stat
  double scheduledPercent = NAN;  // from schedstat
  double xvfbPercent = NAN;
  double stepsPerSecond = NAN;
  double pumpsPerSecond = NAN;
  std::uint64_t rounds = 0;
  long peakKbEarly = -1, peakKbEnd = -1, rssKbEnd = -1;
  double wakeupsPerSecond = NAN;
  int threads = 0;
  // Thread CPU of the saver's own thread per step (counted variants only):
  // from the end of one step's pause to the start of the next, which is the
  // step's drawing, and inside the step's pause.
  double drawMicros = NAN;
  double pauseMicros = NAN;
  std::string ended;
};

CpuFigures measureCpu(const Options& options, const std::string& label, const std::vector<std::string>& argv,
                      bool counted, Screen screen = USUAL_SCREEN) {
  CpuFigures figures;
  figures.label = label;
  const std::string program = fs::path(argv[0]).filename().string() + "-" + screen.text();
  Xvfb x(options, "cpu-" + program, screen);
  std::vector<std::string> extra;
  bench::PumpCounters* counters = nullptr;
  if (counted) {
    const fs::path file = options.workDir / (program + ".counters");
    counters = bench::mapPumpCounters(file.c_str(), true);
    if (counters == nullptr) throw BenchFailure("cannot map " + file.string());
    extra.push_back("TARVOLIN_BENCH_COUNTERS=" + file.string());
  }
  Child saver(argv, childEnvironment(x.display(), extra), options.workDir / ("cpu-" + program + ".log"));
  if (!x.waitForWindow(saverWindow(screen), saver, 15s))
    throw BenchFailure(label + ": no full-screen Form1 window appeared");

  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  std::this_thread::sleep_until(
      saver.spawnedAt() +
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.warmupSeconds)));
  struct Sample {
    Clock::time_point at;
    long long ticks, nanos, xvfbTicks;
    Wakeups woken;
    std::uint64_t steps, pumps, rounds, drawnSteps, drawNanos, pausedSteps, pauseNanos;
  };
  auto sample = [&] {
    if (!saver.running()) throw BenchFailure(label + " ended by itself while measured");
    const auto read = [&](const std::atomic<std::uint64_t> bench::PumpCounters::*field) {
      return counters ? (counters->*field).load() : 0;
    };
    return Sample{Clock::now(),
                  statTicks(saver.pid()),
                  scheduledNanos(saver.pid()),
                  statTicks(x.server().pid()),
                  wakeups(saver.pid()),
                  read(&bench::PumpCounters::steps),
                  read(&bench::PumpCounters::pumps),
                  read(&bench::PumpCounters::rounds),
                  read(&bench::PumpCounters::drawnSteps),
                  read(&bench::PumpCounters::drawNanos),
                  read(&bench::PumpCounters::pausedSteps),
                  read(&bench::PumpCounters::pauseNanos)};
  };
  const Sample first = sample();
  const auto window =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.cpuSeconds));
  const auto early =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.rssAfterSeconds));
  if (saver.spawnedAt() + early < first.at + window) {
    std::this_thread::sleep_until(saver.spawnedAt() + early);
    figures.peakKbEarly = statusKb(saver.pid(), "VmHWM");
  }
  std::this_thread::sleep_until(first.at + window);
  const Sample last = sample();
  figures.peakKbEnd = statusKb(saver.pid(), "VmHWM");
  figures.rssKbEnd = statusKb(saver.pid(), "VmRSS");

  const double wall = seconds(last.at - first.at);
  const auto tickSeconds = [&](long long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
  };
  figures.percent = 100 * tickSeconds(last.ticks - first.ticks) / wall;
  figures.scheduledPercent = 100 * static_cast<double>(last.nanos - first.nanos) * 1e-9 / wall;
  figures.xvfbPercent = 100 * tickSeconds(last.xvfbTicks - first.xvfbTicks) / wall;
  figures.wakeupsPerSecond = static_cast<double>(last.woken.count - first.woken.count) / wall;
  figures.threads = last.woken.threads;
  if (counters) {
    figures.stepsPerSecond = static_cast<double>(last.steps - first.steps) / wall;
    figures.pumpsPerSecond = static_cast<double>(last.pumps - first.pumps) / wall;
    figures.rounds = last.rounds - first.rounds;
    const auto perStep = [](std::uint64_t nanos, std::uint64_t steps) {
      return steps == 0 ? NAN : static_cast<double>(nanos) / static_cast<double>(steps) / 1000;
    };
    figures.drawMicros = perStep(last.drawNanos - first.drawNanos, last.drawnSteps - first.drawnSteps);
    figures.pauseMicros = perStep(last.pauseNanos - first.pauseNanos, last.pausedSteps - first.pausedSteps);
  }
  // A signal asks the saver for the same close as input does.
  figures.ended = describeStatus(saver.stop(SIGTERM, 5s));
  return figures;
}

// ---------------------------------------------------------------------------
// 2. Quit latency

// Kill sends no input: SIGKILL to the running saver, for the time the
// kernel alone takes to take a process of this size down.
enum class Input { PointerMove, Key, XdotoolMove, Kill };

struct QuitFigures {
  std::vector<double> latency;         // input sent -> process gone
  std::vector<double> toUnmapped;      // input sent -> the server saw the window go
  std::vector<double> toolExitToGone;  // xdotool only: its exit -> saver gone
  std::vector<double> toolLife;        // xdotool only: its spawn -> its exit
  std::vector<double> startToMapped;   // by the way, every run starts the saver
  int missed = 0;
  int nonZero = 0;
  std::string lastEnding;
};

constexpr std::uint8_t X_KEY_PRESS = 2;
constexpr std::uint8_t X_KEY_RELEASE = 3;
constexpr std::uint8_t X_MOTION_NOTIFY = 6;
// "a" on the server's default keymap; any key ends the saver.
constexpr std::uint8_t KEYCODE_A = 38;

QuitFigures measureQuit(const Options& options, Input input, const std::string& name, int runs,
                        Screen screen = USUAL_SCREEN) {
  QuitFigures figures;
  Xvfb x(options, "quit-" + name, screen);
  for (int run = 0; run < runs; ++run) {
    x.drainEvents();
    Child saver({options.tarvolin, "/s"}, childEnvironment(x.display()),
                options.workDir / ("quit-" + name + ".log"));
    const auto mapped = x.waitForWindow(saverWindow(screen), saver, 15s);
    if (!mapped) throw BenchFailure("quit run: no full-screen Form1 window appeared");
    figures.startToMapped.push_back(millis(mapped->at - saver.spawnedAt()));
    std::this_thread::sleep_until(mapped->at + options.settle);
    if (!saver.running()) throw BenchFailure("quit run: the saver ended before any input");

    // Alternating keeps the pointer near the middle over many runs.
    const std::int16_t dx = run % 2 == 0 ? 1 : -1;
    std::optional<Clock::time_point> gone;
    Clock::time_point sent;
    if (input == Input::XdotoolMove) {
      sent = Clock::now();
      Child tool({options.xdotool, "mousemove_relative", "--", std::to_string(dx), "0"},
                 childEnvironment(x.display()), options.workDir / "xdotool.log");
      std::optional<Clock::time_point> toolGone;
      const Clock::time_point deadline = Clock::now() + 3s;
      while ((!gone || !toolGone) && Clock::now() < deadline) {
        pollfd watch[2] = {{saver.pidfd(), POLLIN, 0}, {tool.pidfd(), POLLIN, 0}};
        if (gone) watch[0].fd = -1;
        if (toolGone) watch[1].fd = -1;
        if (poll(watch, 2, 10) > 0) {
          const Clock::time_point now = Clock::now();
          if (watch[0].revents & POLLIN) gone = now;
          if (watch[1].revents & POLLIN) toolGone = now;
        }
      }
      tool.reap();
      if (toolGone) {
        figures.toolLife.push_back(millis(*toolGone - sent));
        if (gone) figures.toolExitToGone.push_back(millis(*gone - *toolGone));
      }
    } else if (input == Input::Kill) {
      sent = Clock::now();
      ::kill(saver.pid(), SIGKILL);
      gone = saver.waitGone(3s);
    } else {
      if (input == Input::PointerMove)
        x.fakeInput(X_MOTION_NOTIFY, 1, dx, 0);
      else
        x.fakeInput(X_KEY_PRESS, KEYCODE_A, 0, 0);
      sent = Clock::now();
      xcb_flush(x.connection());
      const Xvfb::Ended ended = x.watchEnd(saver, mapped->window, 3s);
      gone = ended.gone;
      if (ended.unmapped) figures.toUnmapped.push_back(millis(*ended.unmapped - sent));
      if (input == Input::Key) {
        x.fakeInput(X_KEY_RELEASE, KEYCODE_A, 0, 0);
        xcb_flush(x.connection());
      }
    }
    if (!gone) {
      ++figures.missed;
      saver.stop(SIGKILL, 2s);
      continue;
    }
    const int status = saver.reap();
    figures.lastEnding = describeStatus(status);
    if (!exitedZero(status) && input != Input::Kill) ++figures.nonZero;
    figures.latency.push_back(millis(*gone - sent));
  }
  return figures;
}

// ---------------------------------------------------------------------------
// 3. Start-up

struct StartFigures {
  std::vector<double> toMapped;
  std::string ended;
};

StartFigures measureStart(const Options& options, const std::string& name, const std::string& switchText,
                          const Xvfb::WindowWanted& wanted) {
  StartFigures figures;
  Xvfb x(options, "start-" + name);
  for (int run = 0; run < options.startRuns; ++run) {
    x.drainEvents();
    Child program({options.tarvolin, switchText}, childEnvironment(x.display()),
                  options.workDir / ("start-" + name + ".log"));
    const auto mapped = x.waitForWindow(wanted, program, 15s);
    if (!mapped)
      throw BenchFailure("tarvolin " + switchText + ": its window \"" + wanted.title + "\" never appeared");
    figures.toMapped.push_back(millis(mapped->at - program.spawnedAt()));
    figures.ended = describeStatus(program.stop(SIGTERM, 5s));
  }
  return figures;
}

// ---------------------------------------------------------------------------

std::string optionalFigure(double value, const char* format) {
  char text[32];
  if (std::isnan(value)) return "-";
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void printCpuRow(const CpuFigures& f) {
  const auto megabytes = [](long kb) {
    return optionalFigure(kb < 0 ? NAN : static_cast<double>(kb) / 1024, "%.1f");
  };
  std::printf(
      "  %-30s %8s %9s %8s %7s %8s %6llu %7s %4d %8s %8s %8s %8s   %s\n", f.label.c_str(),
      optionalFigure(f.percent, "%.2f %%").c_str(), optionalFigure(f.scheduledPercent, "%.2f %%").c_str(),
      optionalFigure(f.xvfbPercent, "%.2f %%").c_str(), optionalFigure(f.stepsPerSecond, "%.1f").c_str(),
      optionalFigure(f.pumpsPerSecond, "%.0f").c_str(), static_cast<unsigned long long>(f.rounds),
      optionalFigure(f.wakeupsPerSecond, "%.1f").c_str(), f.threads,
      optionalFigure(f.drawMicros, "%.1f").c_str(), optionalFigure(f.pauseMicros, "%.1f").c_str(),
      megabytes(f.peakKbEarly).c_str(), megabytes(f.peakKbEnd).c_str(), f.ended.c_str());
}

// A peer for scale: an xscreensaver hack on the same kind of desktop, for
// the same time, right after tarvolin on the very same server. The server's
// time is counted beside each client's, since a client that hands its
// drawing to the server would otherwise look cheap.
struct ClientAndServer {
  double client = NAN;  // % of a core
  double server = NAN;
  double wakeupsPerSecond = NAN;
  double sum() const { return client + server; }
};

struct PeerFigures {
  std::string hack;
  ClientAndServer tarvolin;
  ClientAndServer peer;
};

// popsquares is the peer the goals are set against: a light 2D hack in
// Debian's xscreensaver-data that redraws a few squares at a time.
constexpr const char* PEER_HACK = "popsquares";

PeerFigures measurePeer(const Options& options) {
  PeerFigures figures;
  const fs::path hack = fs::path(options.hacks) / PEER_HACK;
  if (access(hack.c_str(), X_OK) != 0) return figures;
  figures.hack = hack.string();
  Xvfb x(options, "peer");
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  const auto warmup =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.warmupSeconds));
  const auto window =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.cpuSeconds));
  const auto measure = [&](Child& child, const std::string& label) {
    std::this_thread::sleep_until(child.spawnedAt() + warmup);
    if (!child.running()) throw BenchFailure(label + " ended by itself");
    const Clock::time_point from = Clock::now();
    const long long before = statTicks(child.pid());
    const long long serverBefore = statTicks(x.server().pid());
    const Wakeups wokenBefore = wakeups(child.pid());
    std::this_thread::sleep_until(from + window);
    if (!child.running()) throw BenchFailure(label + " ended by itself while measured");
    const long long after = statTicks(child.pid());
    const long long serverAfter = statTicks(x.server().pid());
    const Wakeups wokenAfter = wakeups(child.pid());
    const double wall = seconds(Clock::now() - from);
    const auto percent = [&](long long ticks) {
      return 100 * static_cast<double>(ticks) / static_cast<double>(ticksPerSecond) / wall;
    };
    return ClientAndServer{percent(after - before), percent(serverAfter - serverBefore),
                           static_cast<double>(wokenAfter.count - wokenBefore.count) / wall};
  };
  {
    Child saver({options.tarvolin, "/s"}, childEnvironment(x.display()),
                options.workDir / "peer-tarvolin.log");
    if (!x.waitForWindow(SAVER_WINDOW, saver, 15s)) throw BenchFailure("peer run: no Form1 window appeared");
    figures.tarvolin = measure(saver, "tarvolin /s");
    saver.stop(SIGTERM, 5s);
  }
  {
    Child peer({figures.hack, "-root"}, childEnvironment(x.display()), options.workDir / "peer-hack.log");
    figures.peer = measure(peer, figures.hack);
    peer.stop(SIGTERM, 5s);
  }
  return figures;
}

int run(const Options& options) {
  std::printf("\n=== Tarvolin process benchmarks ===\n");
  std::printf("  machine: %d usable cores (nproc), CPU: %s\n", usableCores(), cpuModel().c_str());
  std::printf("  each part under its own Xvfb %sx24 unless it says %s; child logs in %s\n",
              USUAL_SCREEN.text().c_str(), LARGE_SCREEN.text().c_str(), options.workDir.c_str());

  // 1.
  std::printf("\n--- 1. Processor time over %.0f s, counted from %.0f s after start (%% of one core) ---\n",
              options.cpuSeconds, options.warmupSeconds);
  const CpuFigures real = measureCpu(options, "tarvolin /s", {options.tarvolin, "/s"}, false);
  const CpuFigures counted = measureCpu(options, "tarvolin_counted", {options.counted}, true);
  const CpuFigures spinning = measureCpu(options, "tarvolin_spinning", {options.spinning}, true);
  const CpuFigures large = measureCpu(options, "tarvolin /s at " + LARGE_SCREEN.text(),
                                      {options.tarvolin, "/s"}, false, LARGE_SCREEN);
  const CpuFigures countedLarge = measureCpu(options, "tarvolin_counted at " + LARGE_SCREEN.text(),
                                             {options.counted}, true, LARGE_SCREEN);
  std::printf("  %-30s %8s %9s %8s %7s %8s %6s %7s %4s %8s %8s %8s %8s   %s\n", "", "CPU stat", "schedstat",
              "Xvfb CPU", "steps/s", "pumps/s", "rounds", "wakes/s", "thr", "draw us", "pause us", "HWM@5s",
              "HWM@end", "ended by SIGTERM with");
  for (const CpuFigures* f : {&real, &counted, &spinning, &large, &countedLarge}) printCpuRow(*f);
  const double nominalSteps =
      1e6 / static_cast<double>(tunables::STEP_PAUSE_PUMPS * tunables::PUMP_DURATION.count());
  std::printf(
      "  (tarvolin_counted is tarvolin's own sleeping pump behind a counter, as tarvolin /s has none. "
      "Steps/s\n"
      "   are over the whole window, 3 s round pauses included (\"rounds\" counts them); the pause alone\n"
      "   allows %.1f steps/s. wakes/s: times any thread of the process was woken, over its threads (thr).\n"
      "   draw us: the saver thread's CPU from the end of one step's pause to the start of the next, i.e.\n"
      "   a step's drawing; pause us: its CPU inside the step's pause, which begins by drawing what the\n"
      "   canvas held back of the scoreboard and sending the step's pixels. HWM: peak RSS (VmHWM) in MB.)\n",
      nominalSteps);
  const double ratio = spinning.percent / std::max(real.percent, 1e-9);
  std::printf(
      "  spinning / sleeping CPU: %.0fx (stat), %.0fx (schedstat); spinning steps/s / sleeping: %.1fx\n",
      ratio, spinning.scheduledPercent / std::max(real.scheduledPercent, 1e-9),
      spinning.stepsPerSecond / std::max(counted.stepsPerSecond, 1e-9));

  const PeerFigures peer = measurePeer(options);
  if (peer.hack.empty())
    std::printf("  peer: no %s in %s (Debian package xscreensaver-data)\n", PEER_HACK, options.hacks.c_str());
  else
    std::printf(
        "  peer, one Xvfb, %.0f s each: tarvolin /s %.2f %% + Xvfb %.2f %%, then %s -root %.2f %% + Xvfb "
        "%.2f %%\n",
        options.cpuSeconds, peer.tarvolin.client, peer.tarvolin.server, PEER_HACK, peer.peer.client,
        peer.peer.server);

  // 2.
  std::printf("\n--- 2. Quit latency: input sent -> process gone, %d runs each ---\n", options.quitRuns);
  const QuitFigures move = measureQuit(options, Input::PointerMove, "move", options.quitRuns);
  const QuitFigures key = measureQuit(options, Input::Key, "key", options.quitRuns);
  const QuitFigures tool = measureQuit(options, Input::XdotoolMove, "xdotool", options.quitRuns);
  const QuitFigures killed = measureQuit(options, Input::Kill, "kill", options.startRuns);
  const QuitFigures moveLarge =
      measureQuit(options, Input::PointerMove, "move-large", options.quitRuns, LARGE_SCREEN);
  printSummary("1-px pointer move (own XTest request)", summarize(move.latency), "ms");
  printSummary("  of which input -> window unmapped", summarize(move.toUnmapped), "ms");
  printSummary("key press \"a\" (own XTest request)", summarize(key.latency), "ms");
  printSummary("  of which input -> window unmapped", summarize(key.toUnmapped), "ms");
  printSummary("xdotool mousemove_relative: spawn -> gone", summarize(tool.latency), "ms");
  printSummary("  xdotool's own life: spawn -> its exit", summarize(tool.toolLife), "ms");
  printSummary("  xdotool exit -> saver gone (<0: saver first)", summarize(tool.toolExitToGone), "ms");
  printSummary("for comparison, no input: SIGKILL -> gone", summarize(killed.latency), "ms");
  printSummary(("1-px pointer move at " + LARGE_SCREEN.text()).c_str(), summarize(moveLarge.latency), "ms");
  printSummary("  of which input -> window unmapped", summarize(moveLarge.toUnmapped), "ms");
  const std::pair<const char*, const QuitFigures*> kinds[] = {
      {"move", &move}, {"key", &key}, {"xdotool", &tool}, {"move 8K", &moveLarge}};
  for (const auto& [label, f] : kinds)
    std::printf("  %-8s runs not ended within 3 s: %d, ended with a non-zero status: %d, last: %s\n", label,
                f->missed, f->nonZero, f->lastEnding.c_str());

  // 3.
  std::printf("\n--- 3. Start-up and memory ---\n");
  const StartFigures saverStart = measureStart(options, "saver", "/s", SAVER_WINDOW);
  const StartFigures settingsStart = measureStart(options, "settings", "/c", SETTINGS_WINDOW);
  std::vector<double> warmStarts = move.startToMapped;
  warmStarts.insert(warmStarts.end(), key.startToMapped.begin(), key.startToMapped.end());
  printSummary("tarvolin /s: spawn -> 1280x1024 \"Form1\" mapped", summarize(saverStart.toMapped), "ms");
  std::printf("  %-50s first run %.2f ms, ended by SIGTERM with %s\n", "", saverStart.toMapped.front(),
              saverStart.ended.c_str());
  printSummary("  the same, over the quit runs", summarize(warmStarts), "ms");
  printSummary("tarvolin /c: spawn -> settings window mapped", summarize(settingsStart.toMapped), "ms");
  std::printf("  (the settings window is the one titled \"%s\", any size)\n", SETTINGS_WINDOW.title.c_str());
  const auto peakMb = [](const CpuFigures& f) {
    return static_cast<double>(std::max(f.peakKbEarly, f.peakKbEnd)) / 1024.0;
  };
  for (const CpuFigures* f : {&real, &large})
    std::printf(
        "  %-30s peak RSS (VmHWM) %.1f MB at %.0f s, %.1f MB at %.0f s after start; VmRSS then %.1f MB\n",
        f->label.c_str(), static_cast<double>(f->peakKbEarly) / 1024.0, options.rssAfterSeconds,
        static_cast<double>(f->peakKbEnd) / 1024.0, options.warmupSeconds + options.cpuSeconds,
        static_cast<double>(f->rssKbEnd) / 1024.0);

  // The figures side by side, from this one run.
  std::printf("\n--- Side by side (this run) ---\n");
  std::printf("  %-44s %16s %16s\n", "", "tarvolin /s", PEER_HACK);
  std::printf("  %-44s %16s %16s\n", "client CPU", optionalFigure(peer.tarvolin.client, "%.2f %%").c_str(),
              optionalFigure(peer.peer.client, "%.2f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "X server CPU under it",
              optionalFigure(peer.tarvolin.server, "%.2f %%").c_str(),
              optionalFigure(peer.peer.server, "%.2f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "client + server",
              optionalFigure(peer.tarvolin.sum(), "%.2f %%").c_str(),
              optionalFigure(peer.peer.sum(), "%.2f %%").c_str());
  const double sumRatio = peer.tarvolin.sum() / peer.peer.sum();
  std::printf("  %-44s %16s\n", "ratio of the sums, tarvolin / peer",
              optionalFigure(sumRatio, "%.2fx").c_str());
  std::printf("  %-44s %16s %16s\n", "client wake-ups a second",
              optionalFigure(peer.tarvolin.wakeupsPerSecond, "%.1f").c_str(),
              optionalFigure(peer.peer.wakeupsPerSecond, "%.1f").c_str());
  const double wakeupsPerStep = counted.wakeupsPerSecond / counted.stepsPerSecond;
  std::printf("  %-44s %16s   (%d threads)\n", "  per step (tarvolin_counted)",
              optionalFigure(wakeupsPerStep, "%.2f").c_str(), counted.threads);
  std::printf("  %-44s %16s\n", "step's drawing before its pause (thread CPU)",
              optionalFigure(counted.drawMicros, "%.1f us").c_str());
  std::printf("  %-44s %16s\n", "  its pause: the held part, sending, the wait",
              optionalFigure(counted.pauseMicros, "%.1f us").c_str());
  for (const auto& [screen, f, quit] :
       {std::tuple{USUAL_SCREEN, &real, &move}, std::tuple{LARGE_SCREEN, &large, &moveLarge}}) {
    std::printf("  %-44s %16s\n", ("peak RSS at " + screen.text()).c_str(),
                optionalFigure(peakMb(*f), "%.1f MB").c_str());
    std::printf("  %-44s %16s\n", ("quit p95 at " + screen.text()).c_str(),
                optionalFigure(quit->missed > 0 ? NAN : summarize(quit->latency).p95, "%.2f ms").c_str());
  }

  goal("client CPU of tarvolin /s (stat), % of a core", real.percent, 0.5, "%.2f %%");
  goal("client + server, ratio to popsquares'", sumRatio, 0.25, "%.2fx");
  goal("wake-ups per step", wakeupsPerStep, 1.2, "%.2f");
  goal("step's drawing before its pause, live process", counted.drawMicros, 60, "%.1f us");
  // A run the input didn't end is a quit that failed, not a slow one.
  const auto quitGoal = [](const std::string& what, const QuitFigures& f) {
    const double p95 = f.missed > 0 ? NAN : summarize(f.latency).p95;
    goal(what + (f.missed > 0 ? " (" + std::to_string(f.missed) + " runs not ended)" : ""), p95, 3,
         "%.2f ms");
  };
  quitGoal("quit latency p95, pointer move", move);
  quitGoal("quit latency p95, key", key);
  quitGoal("quit latency p95, pointer move at " + LARGE_SCREEN.text(), moveLarge);
  goal("peak RSS of tarvolin /s", peakMb(real), 36, "%.1f MB");
  goal("peak RSS at " + LARGE_SCREEN.text() + " over " + USUAL_SCREEN.text() + "'s",
       peakMb(large) / peakMb(real), 1.10, "%.2fx");
  goal("start to full-screen window, median", summarize(saverStart.toMapped).median, 150, "%.1f ms");

  std::printf("\n--- Goals ---\n");
  for (const Goal& g : goals)
    std::printf("  %-56s %12s   goal <= %-10s %s\n", g.what.c_str(), g.measured.c_str(), g.limit.c_str(),
                g.met ? "met" : "NOT met");
  std::printf("  (the in-process step goal, <= 20 us warm, is under \"In-process step figures\" above)\n\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char pattern[] = "/tmp/tarvolin-bench-XXXXXX";
  Options options;
  try {
    options = parseOptions(argc, argv);
    if (mkdtemp(pattern) == nullptr) throw BenchFailure("mkdtemp failed");
    options.workDir = pattern;
    const int status = run(options);
    std::error_code ignored;
    fs::remove_all(options.workDir, ignored);
    return status;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarvolin_process_bench: %s\n", failure.what());
    if (!options.workDir.empty()) std::fprintf(stderr, "  logs kept in %s\n", options.workDir.c_str());
    return 1;
  }
}
