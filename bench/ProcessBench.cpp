// The program as a user meets it, each part under its own private Xvfb:
// what the running saver costs the processor (beside a variant that spins
// instead of sleeping), how fast input ends it, how fast its window appears,
// how much memory it keeps. Prints figures; a missed goal is reported, not
// failed on, since timings depend on the machine.
//
// Input comes from XTest requests this program sends itself, so the time
// starts just before the input reaches the server; a run with xdotool is
// kept beside it to show what the tool's own start-up adds. The processes,
// servers, input and /proc readings are the support library's, which the
// e2e tests drive the program with too.

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BenchBasics.h"
#include "BenchSettings.h"
#include "PumpCounters.h"
#include "platform/Tunables.h"
#include "support/FakeDpms.h"
#include "support/FakeInput.h"
#include "support/Figures.h"
#include "support/ProcStats.h"
#include "support/Process.h"
#include "support/Time.h"
#include "support/XvfbServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::BenchFailure;
using bench::cpuModel;
using bench::describe;
using bench::seconds;
using bench::usableCores;
using support::Clock;
using support::ExitStatus;
using support::figureText;
using support::Millis;
using support::millisOf;
using support::printSummary;
using support::Process;
using support::scheduledNanos;
using support::summarize;
using namespace std::chrono_literals;

double millis(Clock::duration span) {
  return millisOf(span);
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
// A laptop's screen, at 100 % and at the 200 % that GNOME and KDE set on
// X11 with Xft.dpi 192: Qt then draws at a device pixel ratio of 2.
constexpr Screen LAPTOP_SCREEN{2560, 1440};
constexpr int DOUBLE_DPI = 192;

struct Options {
  std::string tarvolin, spinning, counted, xdotool;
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
    else if (key == "--xdotool")
      options.xdotool = value;
    else if (key == "--hacks")
      options.hacks = value;
    else
      throw BenchFailure("unknown option " + key);
  }
  if (options.tarvolin.empty() || options.spinning.empty() || options.counted.empty() ||
      options.xdotool.empty())
    throw BenchFailure("usage: tarvolin_process_bench --tarvolin P --spinning P --counted P --xdotool P");
  // Shorter runs while working on the benchmarks themselves.
  options.cpuSeconds = bench::envNumber("TARVOLIN_BENCH_CPU_SECONDS", options.cpuSeconds);
  options.quitRuns = static_cast<int>(bench::envNumber("TARVOLIN_BENCH_QUIT_RUNS", options.quitRuns));
  options.startRuns = static_cast<int>(bench::envNumber("TARVOLIN_BENCH_START_RUNS", options.startRuns));
  return options;
}

// ---------------------------------------------------------------------------
// Child processes

// How long a child asked to end may take before it is killed.
constexpr Millis STOP_GRACE = 5s;
// Input that has not ended the saver by then never will.
constexpr Millis QUIT_TIMEOUT = 3s;
constexpr Millis MAP_TIMEOUT = 15s;

// Our environment, on the display under test: every child of a part writes
// its output to the part's log, one run after the other.
Process::Setup childSetup(const std::vector<std::string>& argv, const std::string& display,
                          const fs::path& log, const std::map<std::string, std::string>& extra = {}) {
  Process::Setup setup;
  setup.argv = argv;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An inherited offscreen platform or another display would put the
    // program somewhere we don't watch.
    if (text.starts_with("DISPLAY=") || text.starts_with("QT_QPA_PLATFORM=") ||
        text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("TARVOLIN_BENCH_"))
      continue;
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos)
      setup.env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  setup.env["DISPLAY"] = display;
  setup.env["QT_QPA_PLATFORM"] = "xcb";
  for (const auto& [name, value] : extra) setup.env[name] = value;
  setup.stdoutPath = log;
  setup.stderrPath = log;
  setup.appendOutput = true;
  return setup;
}

// ---------------------------------------------------------------------------
// A private X server and our connection to it

class Xvfb {
 public:
  Xvfb(const Options& options, const std::string& name, Screen screen = USUAL_SCREEN)
      : server_(support::XServer::usual(options.workDir / (name + ".xvfb.log"), screen.width, screen.height)),
        input_(server_.display()) {
    connection_ = xcb_connect(server_.display().c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      throw BenchFailure("cannot connect to Xvfb " + server_.display());
    }
    // Every top-level window's map and resize then reaches us as an event.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
  }

  ~Xvfb() { xcb_disconnect(connection_); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // The server's resources as xrdb leaves them, where Qt reads Xft.dpi as
  // it connects. They stay while we are connected.
  void setXftDpi(int dpi) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, static_cast<std::uint32_t>(resources.size()), resources.data());
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  const std::string& display() const { return server_.display(); }
  Process& server() { return server_.process(); }
  support::FakeInput& input() { return input_; }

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
  std::optional<Seen> waitForWindow(const WindowWanted& wanted, Process& child, Clock::duration timeout) {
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
  Ended watchEnd(Process& child, xcb_window_t window, Clock::duration timeout) {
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

  support::XServer server_;
  support::FakeInput input_;
  xcb_connection_t* connection_ = nullptr;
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

// utime + stime of every thread, in clock ticks.
long long statTicks(pid_t pid) {
  const std::optional<long long> ticks = support::cpuTicks(pid);
  if (!ticks) throw BenchFailure("no /proc stat for pid " + std::to_string(pid));
  return *ticks;
}

// Times a thread of the process went to sleep and was woken again, summed
// over its live threads; a preemption is no wake-up, so the involuntary
// switches are left out.
struct Wakeups {
  long long count = 0;
  int threads = 0;
};

Wakeups wakeups(pid_t pid) {
  const support::ContextSwitches switches = support::contextSwitches(pid);
  return {switches.voluntary, switches.threads};
}

// ---------------------------------------------------------------------------
// Goals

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

// `extra` goes into the program's environment; `warmupSeconds`, where
// given, stands for the options' own; `xftDpi`, where given, goes into the
// server's resources before the program starts.
CpuFigures measureCpu(const Options& options, const std::string& label, const std::vector<std::string>& argv,
                      bool counted, Screen screen = USUAL_SCREEN,
                      std::map<std::string, std::string> extra = {}, double warmupSeconds = NAN,
                      int xftDpi = 0) {
  CpuFigures figures;
  figures.label = label;
  if (std::isnan(warmupSeconds)) warmupSeconds = options.warmupSeconds;
  const std::string program = fs::path(argv[0]).filename().string() + "-" + screen.text() +
                              (extra.empty() ? "" : "-env") +
                              (xftDpi > 0 ? "-" + std::to_string(xftDpi) : "");
  Xvfb x(options, "cpu-" + program, screen);
  if (xftDpi > 0) x.setXftDpi(xftDpi);
  bench::PumpCounters* counters = nullptr;
  if (counted) {
    const fs::path file = options.workDir / (program + ".counters");
    counters = bench::mapPumpCounters(file.c_str(), true);
    if (counters == nullptr) throw BenchFailure("cannot map " + file.string());
    extra["TARVOLIN_BENCH_COUNTERS"] = file.string();
  }
  Process saver(childSetup(argv, x.display(), options.workDir / ("cpu-" + program + ".log"), extra));
  if (!x.waitForWindow(saverWindow(screen), saver, MAP_TIMEOUT))
    throw BenchFailure(label + ": no full-screen Form1 window appeared");

  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  std::this_thread::sleep_until(saver.startedAt() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(warmupSeconds)));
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
  if (saver.startedAt() + early < first.at + window) {
    std::this_thread::sleep_until(saver.startedAt() + early);
    figures.peakKbEarly = support::memory(saver.pid()).peakKb;
  }
  std::this_thread::sleep_until(first.at + window);
  const Sample last = sample();
  const support::Memory atEnd = support::memory(saver.pid());
  figures.peakKbEnd = atEnd.peakKb;
  figures.rssKbEnd = atEnd.residentKb;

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
  figures.ended = describe(saver.stop(SIGTERM, STOP_GRACE));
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

// Any key ends the saver; "a" is on every keymap.
constexpr xcb_keysym_t KEY_TO_PRESS = 'a';

QuitFigures measureQuit(const Options& options, Input input, const std::string& name, int runs,
                        Screen screen = USUAL_SCREEN) {
  QuitFigures figures;
  Xvfb x(options, "quit-" + name, screen);
  const xcb_keycode_t key = x.input().keycode(KEY_TO_PRESS);
  for (int run = 0; run < runs; ++run) {
    x.drainEvents();
    Process saver(
        childSetup({options.tarvolin, "/s"}, x.display(), options.workDir / ("quit-" + name + ".log")));
    const auto mapped = x.waitForWindow(saverWindow(screen), saver, MAP_TIMEOUT);
    if (!mapped) throw BenchFailure("quit run: no full-screen Form1 window appeared");
    figures.startToMapped.push_back(millis(mapped->at - saver.startedAt()));
    std::this_thread::sleep_until(mapped->at + options.settle);
    if (!saver.running()) throw BenchFailure("quit run: the saver ended before any input");

    // Alternating keeps the pointer near the middle over many runs.
    const std::int16_t dx = run % 2 == 0 ? 1 : -1;
    std::optional<Clock::time_point> gone;
    Clock::time_point sent;
    if (input == Input::XdotoolMove) {
      sent = Clock::now();
      Process tool(childSetup({options.xdotool, "mousemove_relative", "--", std::to_string(dx), "0"},
                              x.display(), options.workDir / "xdotool.log"));
      std::optional<Clock::time_point> toolGone;
      const Clock::time_point deadline = Clock::now() + QUIT_TIMEOUT;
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
      tool.stop(SIGKILL, STOP_GRACE);
      if (toolGone) {
        figures.toolLife.push_back(millis(*toolGone - sent));
        if (gone) figures.toolExitToGone.push_back(millis(*gone - *toolGone));
      }
    } else if (input == Input::Kill) {
      sent = Clock::now();
      ::kill(saver.pid(), SIGKILL);
      if (saver.waitExit(QUIT_TIMEOUT)) gone = saver.endedAt();
    } else {
      if (input == Input::PointerMove)
        x.input().queueMove(dx, 0);
      else
        x.input().queueKey(key, true);
      sent = x.input().send();
      const Xvfb::Ended ended = x.watchEnd(saver, mapped->window, QUIT_TIMEOUT);
      gone = ended.gone;
      if (ended.unmapped) figures.toUnmapped.push_back(millis(*ended.unmapped - sent));
      if (input == Input::Key) {
        x.input().queueKey(key, false);
        x.input().send();
      }
      // After the timing: a refused request would make every run a miss.
      x.input().check();
    }
    if (!gone) {
      ++figures.missed;
      saver.stop(SIGKILL, STOP_GRACE);
      continue;
    }
    const std::optional<ExitStatus> status = saver.waitExit(STOP_GRACE);
    figures.lastEnding = describe(status);
    if (!(status && status->exitedZero()) && input != Input::Kill) ++figures.nonZero;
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
    Process program(childSetup({options.tarvolin, switchText}, x.display(),
                               options.workDir / ("start-" + name + ".log")));
    const auto mapped = x.waitForWindow(wanted, program, MAP_TIMEOUT);
    if (!mapped)
      throw BenchFailure("tarvolin " + switchText + ": its window \"" + wanted.title + "\" never appeared");
    figures.toMapped.push_back(millis(mapped->at - program.startedAt()));
    figures.ended = describe(program.stop(SIGTERM, STOP_GRACE));
  }
  return figures;
}

// ---------------------------------------------------------------------------

// A reading not taken (-1 kB) prints as "-".
std::string megabytes(long kb) {
  return figureText(kb < 0 ? NAN : static_cast<double>(kb) / 1024, "%.1f");
}

void printCpuRow(const CpuFigures& f) {
  std::printf("  %-30s %8s %9s %8s %7s %8s %6llu %7s %4d %8s %8s %8s %8s   %s\n", f.label.c_str(),
              figureText(f.percent, "%.2f %%").c_str(), figureText(f.scheduledPercent, "%.2f %%").c_str(),
              figureText(f.xvfbPercent, "%.2f %%").c_str(), figureText(f.stepsPerSecond, "%.1f").c_str(),
              figureText(f.pumpsPerSecond, "%.0f").c_str(), static_cast<unsigned long long>(f.rounds),
              figureText(f.wakeupsPerSecond, "%.1f").c_str(), f.threads,
              figureText(f.drawMicros, "%.1f").c_str(), figureText(f.pauseMicros, "%.1f").c_str(),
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
  const auto measure = [&](Process& child, const std::string& label) {
    std::this_thread::sleep_until(child.startedAt() + warmup);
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
    Process saver(childSetup({options.tarvolin, "/s"}, x.display(), options.workDir / "peer-tarvolin.log"));
    if (!x.waitForWindow(SAVER_WINDOW, saver, MAP_TIMEOUT))
      throw BenchFailure("peer run: no Form1 window appeared");
    figures.tarvolin = measure(saver, "tarvolin /s");
    saver.stop(SIGTERM, STOP_GRACE);
  }
  {
    Process peer(childSetup({figures.hack, "-root"}, x.display(), options.workDir / "peer-hack.log"));
    figures.peer = measure(peer, figures.hack);
    peer.stop(SIGTERM, STOP_GRACE);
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
  // The same laptop screen at scale 1 and at scale 2: the picture's pixels
  // grow four times, nothing else should.
  const CpuFigures laptop = measureCpu(options, "tarvolin /s at " + LAPTOP_SCREEN.text(),
                                       {options.tarvolin, "/s"}, false, LAPTOP_SCREEN);
  const CpuFigures laptopDouble = measureCpu(options, "  the same at scale 2", {options.tarvolin, "/s"},
                                             false, LAPTOP_SCREEN, {}, NAN, DOUBLE_DPI);
  const CpuFigures countedLaptop = measureCpu(options, "tarvolin_counted at " + LAPTOP_SCREEN.text(),
                                              {options.counted}, true, LAPTOP_SCREEN);
  const CpuFigures countedLaptopDouble = measureCpu(options, "  the same at scale 2", {options.counted}, true,
                                                    LAPTOP_SCREEN, {}, NAN, DOUBLE_DPI);
  // The display put out by the user's DPMS timeout, 1 s from the last input
  // here, through the tests' stand-in for the extension (Xvfb has none); the
  // window starts 2 s later than the others, with the display long off.
  support::FakeDpms::Settings offSoon;
  offSoon.offSeconds = 1;
  const support::FakeDpms dpms(options.workDir / "dpms", offSoon);
  const CpuFigures dark = measureCpu(options, "tarvolin /s, display off", {options.tarvolin, "/s"}, false,
                                     USUAL_SCREEN, dpms.environment(), options.warmupSeconds + 2);
  const auto forced = dpms.forced();
  if (forced.size() != 1 || forced.front().level != 3)
    throw BenchFailure("tarvolin /s did not put the display out (" + std::to_string(forced.size()) +
                       " levels forced)");
  std::printf("  %-30s %8s %9s %8s %7s %8s %6s %7s %4s %8s %8s %8s %8s   %s\n", "", "CPU stat", "schedstat",
              "Xvfb CPU", "steps/s", "pumps/s", "rounds", "wakes/s", "thr", "draw us", "pause us", "HWM@5s",
              "HWM@end", "ended by SIGTERM with");
  for (const CpuFigures* f : {&real, &counted, &spinning, &large, &countedLarge, &laptop, &laptopDouble,
                              &countedLaptop, &countedLaptopDouble, &dark})
    printCpuRow(*f);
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
  for (const CpuFigures* f : {&real, &large, &laptop, &laptopDouble})
    std::printf("  %-30s peak RSS (VmHWM) %s MB at %.0f s, %s MB at %.0f s after start; VmRSS then %s MB\n",
                f->label.c_str(), megabytes(f->peakKbEarly).c_str(), options.rssAfterSeconds,
                megabytes(f->peakKbEnd).c_str(), options.warmupSeconds + options.cpuSeconds,
                megabytes(f->rssKbEnd).c_str());

  // The figures side by side, from this one run.
  std::printf("\n--- Side by side (this run) ---\n");
  std::printf("  %-44s %16s %16s\n", "", "tarvolin /s", PEER_HACK);
  std::printf("  %-44s %16s %16s\n", "client CPU", figureText(peer.tarvolin.client, "%.2f %%").c_str(),
              figureText(peer.peer.client, "%.2f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "X server CPU under it",
              figureText(peer.tarvolin.server, "%.2f %%").c_str(),
              figureText(peer.peer.server, "%.2f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "client + server", figureText(peer.tarvolin.sum(), "%.2f %%").c_str(),
              figureText(peer.peer.sum(), "%.2f %%").c_str());
  const double sumRatio = peer.tarvolin.sum() / peer.peer.sum();
  std::printf("  %-44s %16s\n", "ratio of the sums, tarvolin / peer", figureText(sumRatio, "%.2fx").c_str());
  std::printf("  %-44s %16s %16s\n", "client wake-ups a second",
              figureText(peer.tarvolin.wakeupsPerSecond, "%.1f").c_str(),
              figureText(peer.peer.wakeupsPerSecond, "%.1f").c_str());
  std::printf("  %-44s %16s %16s\n", "", "display on", "display off");
  std::printf("  %-44s %16s %16s\n", "client CPU (schedstat), display on and off",
              figureText(real.scheduledPercent, "%.3f %%").c_str(),
              figureText(dark.scheduledPercent, "%.4f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "client wake-ups a second, display on and off",
              figureText(real.wakeupsPerSecond, "%.1f").c_str(),
              figureText(dark.wakeupsPerSecond, "%.2f").c_str());
  const double wakeupsPerStep = counted.wakeupsPerSecond / counted.stepsPerSecond;
  std::printf("  %-44s %16s   (%d threads)\n", "  per step (tarvolin_counted)",
              figureText(wakeupsPerStep, "%.2f").c_str(), counted.threads);
  std::printf("  %-44s %16s\n", "step's drawing before its pause (thread CPU)",
              figureText(counted.drawMicros, "%.1f us").c_str());
  std::printf("  %-44s %16s\n", "  its pause: the held part, sending, the wait",
              figureText(counted.pauseMicros, "%.1f us").c_str());
  for (const auto& [screen, f, quit] :
       {std::tuple{USUAL_SCREEN, &real, &move}, std::tuple{LARGE_SCREEN, &large, &moveLarge}}) {
    std::printf("  %-44s %16s\n", ("peak RSS at " + screen.text()).c_str(),
                figureText(peakMb(*f), "%.1f MB").c_str());
    std::printf("  %-44s %16s\n", ("quit p95 at " + screen.text()).c_str(),
                figureText(quit->missed > 0 ? NAN : summarize(quit->latency).p95, "%.2f ms").c_str());
  }

  std::printf("  %-44s %16s %16s\n", "", "scale 1", "scale 2");
  std::printf("  %-44s %16s %16s\n", ("client CPU (stat) at " + LAPTOP_SCREEN.text()).c_str(),
              figureText(laptop.percent, "%.2f %%").c_str(),
              figureText(laptopDouble.percent, "%.2f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "  X server CPU under it",
              figureText(laptop.xvfbPercent, "%.2f %%").c_str(),
              figureText(laptopDouble.xvfbPercent, "%.2f %%").c_str());
  std::printf("  %-44s %16s %16s\n", "  client wake-ups a second",
              figureText(laptop.wakeupsPerSecond, "%.1f").c_str(),
              figureText(laptopDouble.wakeupsPerSecond, "%.1f").c_str());
  std::printf("  %-44s %16s %16s\n", "  step's drawing (tarvolin_counted)",
              figureText(countedLaptop.drawMicros, "%.1f us").c_str(),
              figureText(countedLaptopDouble.drawMicros, "%.1f us").c_str());
  std::printf("  %-44s %16s %16s\n", "  its pause (tarvolin_counted)",
              figureText(countedLaptop.pauseMicros, "%.1f us").c_str(),
              figureText(countedLaptopDouble.pauseMicros, "%.1f us").c_str());
  std::printf("  %-44s %16s %16s\n", "  peak RSS", figureText(peakMb(laptop), "%.1f MB").c_str(),
              figureText(peakMb(laptopDouble), "%.1f MB").c_str());

  goal("client CPU of tarvolin /s (stat), % of a core", real.percent, 0.5, "%.2f %%");
  goal("client + server, ratio to popsquares'", sumRatio, 0.25, "%.2fx");
  goal("wake-ups per step", wakeupsPerStep, 1.2, "%.2f");
  goal("client CPU with the display off (schedstat), % of a core", dark.scheduledPercent, 0.01, "%.4f %%");
  goal("client wake-ups a second with the display off", dark.wakeupsPerSecond, 1, "%.2f");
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
