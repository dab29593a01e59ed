// The saver natively on Wayland beside the same saver on X11, on this
// machine and in one run: what it costs the processor while it plays, and
// what it costs the display server under it (a private headless sway, a
// private Xvfb, both 1920x1080), how often it wakes, how much memory it
// keeps, and how fast a pointer move ends it. Then the Wayland saver at
// scale 2 beside scale 1, and its memory from 1280x720 to 7680x4320. Prints figures; the goal is
// reported, never failed on, since timings depend on the machine.
//
// Each server's own cost with no client is measured for as long first, so
// what the saver adds to it can be told from what it costs anyway.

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
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchBasics.h"
#include "BenchSettings.h"
#include "support/FakeDpms.h"
#include "support/FakeInput.h"
#include "support/Figures.h"
#include "support/ProcStats.h"
#include "support/Process.h"
#include "support/Time.h"
#include "support/WindowWatch.h"
#include "support/XvfbServer.h"
#include "support/wayland/SwayCompositor.h"

namespace {

namespace fs = std::filesystem;
using bench::BenchFailure;
using bench::describe;
using bench::seconds;
using bench::secondsSpan;
using support::Clock;
using support::ExitStatus;
using support::figureText;
using support::Millis;
using support::Process;
using support::Reading;
using support::summarize;
using support::Usage;
using support::usageBetween;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Settings

// One output of the usual desktop size on both servers.
constexpr int SCREEN_WIDTH = 1920;
constexpr int SCREEN_HEIGHT = 1080;
// The Wayland saver's memory on outputs of other sizes and scales: the
// small and the large end, and the usual desktop at scale 2, whose CPU is
// measured beside scale 1's.
struct OutputSize {
  int width, height;
  double scale;
};
constexpr OutputSize SMALL_OUTPUT{1280, 720, 1};
constexpr OutputSize SCALED_OUTPUT{3840, 2160, 2};
constexpr OutputSize LARGE_OUTPUT{7680, 4320, 1};
// How long the saver plays on one before its peak memory is read: a few
// rounds' starts, each of which lays out a new picture.
constexpr Millis MEMORY_PLAY = 5s;
// The goals: peak RSS at 7680x4320 within 4 MB of 1280x720's, at 3840x2160
// scale 2 within 16 MB of it.
constexpr double LARGE_MEMORY_GOAL_MB = 4;
constexpr double SCALED_MEMORY_GOAL_MB = 16;
// Captures that look for the black are this wide at most: at 8K a full
// one would take longer than the saver takes to start.
constexpr int COVER_CAPTURE_WIDTH = 1920;
// From the saver covering the screen (or the server starting, for its idle
// figure) to the start of the measuring window: start-up's work is done.
constexpr Millis CPU_SETTLE = 3s;
constexpr double CPU_SECONDS = 20;
constexpr int QUIT_RUNS = 20;
// Between the screen being covered and the first input, as the X11
// process benchmark waits: the saver is deep in its step rhythm.
constexpr Millis QUIT_SETTLE = 500ms;
// Logical pixels a move goes, each time: a real move, small as a nudge.
constexpr double MOVE_PIXELS = 2;
// Input that has not ended the saver by then never will.
constexpr Millis QUIT_TIMEOUT = 3s;
constexpr Millis COVER_TIMEOUT = 20s;
constexpr Millis COVER_POLL = 50ms;
// How long a child asked to end may take before it is killed.
constexpr Millis STOP_GRACE = 5s;
// The protocol as the saver speaks it, logged by libwayland for a window
// of its own (the log costs time, so none of the figures above has it).
constexpr double PROTOCOL_SECONDS = 5;
// Requests and events of the log shown, most frequent first.
constexpr std::size_t PROTOCOL_LINES_SHOWN = 12;
// The goal: the Wayland saver costs the processor no more than on X11.
constexpr double CPU_RATIO_GOAL = 1.0;

struct Options {
  std::string tarvolin;
  double cpuSeconds = CPU_SECONDS;
  int quitRuns = QUIT_RUNS;
  fs::path workDir;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--tarvolin")
      options.tarvolin = argv[i + 1];
    else
      throw BenchFailure("unknown option " + key);
  }
  if (options.tarvolin.empty()) throw BenchFailure("usage: tarvolin_wayland_bench --tarvolin PATH");
  // The same knobs as the process benchmark, for quick runs.
  options.cpuSeconds = bench::envNumber("TARVOLIN_BENCH_CPU_SECONDS", options.cpuSeconds);
  options.quitRuns = static_cast<int>(bench::envNumber("TARVOLIN_BENCH_QUIT_RUNS", options.quitRuns));
  return options;
}

// ---------------------------------------------------------------------------
// /proc

// The server's processes: for sway, every process of the session but the
// saver, for swaybg draws the background and is the compositor's as much
// as sway's own time is (sway starts it through a child that exits, so it
// is nobody's child by now); for Xvfb, itself.
using ServerPids = std::function<std::vector<pid_t>()>;

Reading read(const std::vector<pid_t>& pids) {
  return support::readProcesses(pids);
}

std::string namesText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " + ") + name;
  return text;
}

// ---------------------------------------------------------------------------
// What both sessions measure

struct CpuFigures {
  Usage saver;
  Usage server;      // while the saver plays
  Usage serverIdle;  // the same server, as long, with no client drawing
  long peakKb = -1;
  long residentKb = -1;
  std::string ended;
};

struct QuitFigures {
  std::vector<double> latency;  // the move timed -> process gone, ms
  int missed = 0;               // not ended within QUIT_TIMEOUT
  int nonZero = 0;              // ended, but not with status 0
  int endedEarly = 0;           // ended by itself or on the first move
  std::string lastEnding;
};

// The server alone over the window, after the settle from now.
Usage idleServer(const ServerPids& server, const Options& options) {
  std::this_thread::sleep_for(CPU_SETTLE);
  const Reading first = read(server());
  std::this_thread::sleep_until(first.at + secondsSpan(options.cpuSeconds));
  return usageBetween(first, read(server()));
}

// The saver and its server over the window, from the settle after
// `shown`; the saver is ended by SIGTERM after.
void measurePlaying(Process& saver, const ServerPids& server, Clock::time_point shown, const Options& options,
                    CpuFigures& figures) {
  std::this_thread::sleep_until(shown + CPU_SETTLE);
  if (!saver.running()) throw BenchFailure("the saver ended by itself before it was measured");
  const Reading saverFirst = read({saver.pid()});
  const Reading serverFirst = read(server());
  std::this_thread::sleep_until(saverFirst.at + secondsSpan(options.cpuSeconds));
  if (!saver.running()) throw BenchFailure("the saver ended by itself while it was measured");
  const Reading saverLast = read({saver.pid()});
  const Reading serverLast = read(server());
  const support::Memory memory = support::memory(saver.pid());
  figures.saver = usageBetween(saverFirst, saverLast);
  figures.server = usageBetween(serverFirst, serverLast);
  figures.peakKb = memory.peakKb;
  figures.residentKb = memory.residentKb;
  figures.ended = describe(saver.stop(SIGTERM, STOP_GRACE));
}

// Waits for the pidfd; the moment it was seen, if within the timeout.
std::optional<Clock::time_point> watchGone(Process& child, Clock::duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd watch{child.pidfd(), POLLIN, 0};
    const int ready = poll(&watch, 1, support::millisLeft(deadline));
    if (ready > 0) return Clock::now();
    if (ready == 0 || (ready < 0 && errno != EINTR)) return std::nullopt;
  }
}

void noteEnding(Process& saver, QuitFigures& figures) {
  const std::optional<ExitStatus> status = saver.waitExit(STOP_GRACE);
  figures.lastEnding = describe(status);
  if (!(status && status->exitedZero())) ++figures.nonZero;
}

// Each run starts the saver, lets it settle once it covers the screen, and
// times from the ending move's going out to the saver's end. `sendMove`
// sends that move and says when, or nothing where the saver ended before.
QuitFigures measureQuit(int runs, const std::function<Process::Setup()>& setup,
                        const std::function<Clock::time_point(Process&)>& waitCovered,
                        const std::function<std::optional<Clock::time_point>(Process&, int run)>& sendMove) {
  QuitFigures figures;
  for (int run = 0; run < runs; ++run) {
    Process saver(setup());
    const Clock::time_point covered = waitCovered(saver);
    std::this_thread::sleep_until(covered + QUIT_SETTLE);
    const std::optional<Clock::time_point> sent = saver.running() ? sendMove(saver, run) : std::nullopt;
    if (!sent) {
      ++figures.endedEarly;
      noteEnding(saver, figures);
      continue;
    }
    const std::optional<Clock::time_point> gone = watchGone(saver, QUIT_TIMEOUT);
    if (!gone) {
      ++figures.missed;
      figures.lastEnding = describe(saver.stop(SIGKILL, STOP_GRACE));
      continue;
    }
    figures.latency.push_back(support::millisOf(*gone - *sent));
    noteEnding(saver, figures);
  }
  return figures;
}

// ---------------------------------------------------------------------------
// Wayland: the saver natively on a private headless sway

// Where the picture is not black at its corners and the middle of its
// edges: nowhere, once the saver covers it, whatever plays in the middle.
bool coveredBlack(const support::Image& image) {
  const int w = image.width, h = image.height;
  if (w == 0 || h == 0) return false;
  for (const auto& [x, y] : {std::pair{0, 0},
                             {w - 1, 0},
                             {0, h - 1},
                             {w - 1, h - 1},
                             {w / 2, 0},
                             {0, h / 2},
                             {w - 1, h / 2},
                             {w / 2, h - 1}})
    if (image.at(x, y) != 0x000000) return false;
  return true;
}

class WaylandSession {
 public:
  explicit WaylandSession(const Options& options, OutputSize output = {SCREEN_WIDTH, SCREEN_HEIGHT, 1})
      : options_(options),
        output_(output),
        sway_({.width = output.width,
               .height = output.height,
               .config = {},
               .xwayland = false,
               .scale = output.scale}),
        input_(sway_.waylandSocket()) {
    // The session's user may not reach into the build tree: the saver runs
    // from a copy in the session's runtime dir, as an installed one would.
    binary_ = sway_.runtimeDir() / "tarvolin";
    fs::copy_file(options.tarvolin, binary_, fs::copy_options::overwrite_existing);
    if (chown(binary_.c_str(), sway_.user().uid, sway_.user().gid) != 0)
      throw BenchFailure("chown " + binary_.string() + ": " + std::strerror(errno));
    fs::permissions(binary_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    centre();
  }

  ServerPids server(pid_t saver = -1) const {
    return [this, saver] {
      std::vector<pid_t> pids =
          support::processesWithEnvironment("XDG_RUNTIME_DIR=" + sway_.runtimeDir().string());
      std::erase(pids, saver);
      return pids;
    };
  }

  // As the session's idle tool would start it: as the session's user, with
  // the session's environment and no X display.
  Process::Setup saverSetup(const std::string& name, std::map<std::string, std::string> extra = {}) {
    Process::Setup run;
    run.argv = sway_.asUser({binary_.string(), "/s"});
    run.env = sway_.environment();
    run.env.erase("DISPLAY");
    run.env["PATH"] = "/usr/bin:/bin";
    run.env["LANG"] = "C.UTF-8";
    run.env["HOME"] = sway_.runtimeDir().string();
    for (const auto& [key, value] : extra) run.env[key] = value;
    run.stdoutPath = options_.workDir / ("wayland-" + name + ".log");
    run.stderrPath = run.stdoutPath;
    run.appendOutput = true;
    return run;
  }

  // When a capture first showed the whole output black.
  Clock::time_point waitCovered(Process& saver) {
    const Clock::time_point deadline = Clock::now() + COVER_TIMEOUT;
    const support::Rect screen = logicalScreen();
    const double captureScale = std::min(1.0, static_cast<double>(COVER_CAPTURE_WIDTH) / screen.width);
    while (Clock::now() < deadline) {
      if (!saver.running()) throw BenchFailure("the saver on sway ended before it covered the output");
      if (coveredBlack(sway_.capture(false, screen, captureScale))) return Clock::now();
      support::sleepFor(COVER_POLL);
    }
    throw BenchFailure("the saver never covered sway's output");
  }

  // Every output powered off or on, as swayidle's timeout would; false,
  // with sway's answer in `refused`, where sway will not (sway 1.7's
  // headless outputs).
  bool powerOutputs(bool on, std::string& refused) {
    try {
      sway_.swaymsg({"output", "*", "power", on ? "on" : "off"});
      return true;
    } catch (const std::exception& failure) {
      refused = failure.what();
      return false;
    }
  }

  // The pointer back in the middle, away from the (0, 0) the saver takes
  // for no position at all.
  void centre() {
    const support::Rect screen = logicalScreen();
    input_.moveTo(screen.width / 2, screen.height / 2);
  }
  support::WaylandInput& input() { return input_; }

  // The output in the layout's pixels.
  support::Rect logicalScreen() const {
    return {0, 0, static_cast<int>(std::lround(output_.width / output_.scale)),
            static_cast<int>(std::lround(output_.height / output_.scale))};
  }

 private:
  const Options& options_;
  OutputSize output_;
  support::SwayCompositor sway_;
  support::WaylandInput input_;
  fs::path binary_;
};

CpuFigures measureWaylandCpu(WaylandSession& session, const Options& options) {
  CpuFigures figures;
  // The virtual pointer and keyboard are connected for both windows; they
  // send nothing during either.
  figures.serverIdle = idleServer(session.server(), options);
  Process saver(session.saverSetup("cpu"));
  const Clock::time_point covered = session.waitCovered(saver);
  measurePlaying(saver, session.server(saver.pid()), covered, options, figures);
  return figures;
}

// The saver's peak memory on a session of its own with one output of that
// size and scale, after it has played a while.
long measureWaylandPeak(const Options& options, OutputSize output) {
  WaylandSession session(options, output);
  Process saver(session.saverSetup("memory-" + std::to_string(output.width)));
  const Clock::time_point covered = session.waitCovered(saver);
  std::this_thread::sleep_until(covered + MEMORY_PLAY);
  if (!saver.running()) throw BenchFailure("the saver ended by itself before its memory was read");
  const long peakKb = support::memory(saver.pid()).peakKb;
  saver.stop(SIGTERM, STOP_GRACE);
  return peakKb;
}

QuitFigures measureWaylandQuit(WaylandSession& session, const Options& options) {
  return measureQuit(
      options.quitRuns,
      [&] {
        session.centre();
        return session.saverSetup("quit");
      },
      [&](Process& saver) { return session.waitCovered(saver); },
      [&](Process&, int) -> std::optional<Clock::time_point> {
        // Where the pointer came in is its first position: one move ends
        // the saver, as one XTest move does on X11.
        const Clock::time_point sent = Clock::now();
        session.input().moveBy(MOVE_PIXELS, 0);
        return sent;
      });
}

// What the saver says to the compositor and hears back, a second, from
// libwayland's own log of every request ("-> surface@3.commit(...)") and
// event it handles.
struct ProtocolFigures {
  std::vector<std::pair<std::string, double>> perSecond;  // most frequent first
  double wakeupsPerSecond = NAN;
  double commitsPerSecond = NAN;
  double attachesPerSecond = NAN;
  double releasesPerSecond = NAN;
  std::string ended;
};

ProtocolFigures measureWaylandProtocol(WaylandSession& session, const Options& options) {
  ProtocolFigures figures;
  session.centre();
  const fs::path log = options.workDir / "wayland-protocol.log";
  Process::Setup setup = session.saverSetup("protocol", {{"WAYLAND_DEBUG", "client"}});
  setup.stderrPath = log;
  setup.appendOutput = false;
  Process saver(setup);
  const Clock::time_point covered = session.waitCovered(saver);
  std::this_thread::sleep_until(covered + CPU_SETTLE);
  const std::uintmax_t from = fs::file_size(log);
  const Reading first = read({saver.pid()});
  std::this_thread::sleep_until(first.at + secondsSpan(PROTOCOL_SECONDS));
  const std::uintmax_t to = fs::file_size(log);
  const Reading last = read({saver.pid()});
  figures.ended = describe(saver.stop(SIGTERM, STOP_GRACE));
  const double wall = seconds(last.at - first.at);
  figures.wakeupsPerSecond = usageBetween(first, last).wakeupsPerSecond;

  std::ifstream in(log);
  in.seekg(static_cast<std::streamoff>(from));
  std::string line;
  // Half a line at the window's start is no message.
  std::getline(in, line);
  std::map<std::string, long> counts;
  std::uintmax_t at = from + line.size() + 1;
  while (at < to && std::getline(in, line)) {
    at += line.size() + 1;
    // "[12345.678]  -> wl_surface@3.commit()" or "[...] wl_buffer@9.release()",
    // newer releases with "{queue name} " after the time.
    std::size_t pos = line.find("] ");
    if (line.empty() || line.front() != '[' || pos == std::string::npos) continue;
    std::string rest = line.substr(pos + 2);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    if (!rest.empty() && rest.front() == '{') {
      pos = rest.find("} ");
      if (pos == std::string::npos) continue;
      rest = rest.substr(pos + 2);
      while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    }
    const bool request = rest.starts_with("-> ");
    if (request) rest = rest.substr(3);
    // libwayland 1.22 and later name objects "wl_surface#3".
    const std::size_t atSign = rest.find_first_of("@#");
    const std::size_t dot = rest.find('.', atSign == std::string::npos ? 0 : atSign);
    const std::size_t paren = rest.find('(', dot == std::string::npos ? 0 : dot);
    if (atSign == std::string::npos || dot == std::string::npos || paren == std::string::npos) continue;
    const std::string message = rest.substr(0, atSign) + "." + rest.substr(dot + 1, paren - dot - 1) +
                                (request ? " (request)" : " (event)");
    ++counts[message];
  }
  for (const auto& [message, count] : counts)
    figures.perSecond.emplace_back(message, static_cast<double>(count) / wall);
  std::sort(figures.perSecond.begin(), figures.perSecond.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  const auto rate = [&](const std::string& message) {
    const auto found = counts.find(message);
    return found == counts.end() ? 0.0 : static_cast<double>(found->second) / wall;
  };
  figures.commitsPerSecond = rate("wl_surface.commit (request)");
  figures.attachesPerSecond = rate("wl_surface.attach (request)");
  figures.releasesPerSecond = rate("wl_buffer.release (event)");
  return figures;
}

// ---------------------------------------------------------------------------
// X11: the saver on a private Xvfb, as the process benchmark runs it

// Our environment, on the display under test.
Process::Setup x11SaverSetup(const Options& options, const std::string& display, const std::string& name) {
  return bench::childOnDisplay({options.tarvolin, "/s"}, display, options.workDir / ("x11-" + name + ".log"));
}

// The saver alone while nobody can see it: on sway with every output
// powered off, on Xvfb with the display put out by DPMS. `note` says why
// there is no figure, where there is none.
struct DarkFigures {
  Usage saver;
  std::string note;
};

// The saver from the settle after the display went dark, for the window.
Usage measureDark(Process& saver, const Options& options) {
  std::this_thread::sleep_for(CPU_SETTLE);
  if (!saver.running()) throw BenchFailure("the saver ended by itself in the dark");
  const Reading first = read({saver.pid()});
  std::this_thread::sleep_until(first.at + secondsSpan(options.cpuSeconds));
  if (!saver.running()) throw BenchFailure("the saver ended by itself in the dark");
  return usageBetween(first, read({saver.pid()}));
}

DarkFigures measureWaylandDark(WaylandSession& session, const Options& options) {
  DarkFigures figures;
  Process saver(session.saverSetup("dark"));
  session.waitCovered(saver);
  std::string refused;
  if (!session.powerOutputs(false, refused)) {
    figures.note = "sway refused: " + refused;
    saver.stop(SIGTERM, STOP_GRACE);
    return figures;
  }
  figures.saver = measureDark(saver, options);
  session.powerOutputs(true, refused);
  saver.stop(SIGTERM, STOP_GRACE);
  return figures;
}

class X11Session {
 public:
  explicit X11Session(const Options& options, const std::string& name)
      : server_(support::XServer::usual(options.workDir / ("xvfb-" + name + ".log"), SCREEN_WIDTH,
                                        SCREEN_HEIGHT)),
        input_(server_.display()),
        watch_(server_.display()) {}

  const std::string& display() const { return server_.display(); }
  ServerPids server() {
    return [pid = server_.process().pid()] { return std::vector<pid_t>{pid}; };
  }
  support::FakeInput& input() { return input_; }

  // Forgets the windows of runs before, before the next saver starts.
  void drainEvents() { watch_.drainEvents(); }
  // When the saver's window, the size of the screen, first showed.
  Clock::time_point waitCovered(Process& saver) {
    const auto shown = watch_.waitForWindow({"Form1", SCREEN_WIDTH, SCREEN_HEIGHT}, saver, COVER_TIMEOUT);
    if (!shown && !saver.running()) throw BenchFailure("the saver on Xvfb ended before its window showed");
    if (!shown) throw BenchFailure("the saver's full-screen window never showed on Xvfb");
    return shown->at;
  }

 private:
  support::XServer server_;
  support::FakeInput input_;
  support::WindowWatch watch_;
};

CpuFigures measureX11Cpu(const Options& options) {
  CpuFigures figures;
  X11Session x(options, "cpu");
  figures.serverIdle = idleServer(x.server(), options);
  Process saver(x11SaverSetup(options, x.display(), "cpu"));
  const Clock::time_point shown = x.waitCovered(saver);
  measurePlaying(saver, x.server(), shown, options, figures);
  return figures;
}

// The display put out 1 s after the last input by the user's DPMS timeout,
// through the tests' stand-in for the extension (Xvfb has none), as the
// process benchmark's display-off row.
DarkFigures measureX11Dark(const Options& options) {
  support::FakeDpms::Settings offSoon;
  offSoon.offSeconds = 1;
  const support::FakeDpms dpms(options.workDir / "dpms", offSoon);
  X11Session x(options, "dark");
  Process::Setup setup = x11SaverSetup(options, x.display(), "dark");
  for (const auto& [name, value] : dpms.environment()) setup.env[name] = value;
  Process saver(setup);
  x.waitCovered(saver);
  std::this_thread::sleep_for(std::chrono::seconds(offSoon.offSeconds));
  DarkFigures figures;
  figures.saver = measureDark(saver, options);
  saver.stop(SIGTERM, STOP_GRACE);
  if (dpms.forced().empty() || dpms.forced().front().level != 3)
    throw BenchFailure("the saver on Xvfb did not put the display out");
  return figures;
}

// One 1-px XTest move, timed from just before it is flushed, as the process
// benchmark's pointer-move row.
QuitFigures measureX11Quit(const Options& options) {
  X11Session x(options, "quit");
  QuitFigures figures = measureQuit(
      options.quitRuns,
      [&] {
        x.drainEvents();
        return x11SaverSetup(options, x.display(), "quit");
      },
      [&](Process& saver) { return x.waitCovered(saver); },
      [&](Process&, int run) -> std::optional<Clock::time_point> {
        // Alternating keeps the pointer near where it was over many runs.
        x.input().queueMove(run % 2 == 0 ? 1 : -1, 0);
        return x.input().send();
      });
  // After the timing: a refused request would have made every run a miss.
  x.input().check();
  return figures;
}

// ---------------------------------------------------------------------------
// The table

std::string percent(double value) {
  return figureText(value, "%.3f %%");
}
std::string megabytes(long kb) {
  return figureText(kb < 0 ? NAN : static_cast<double>(kb) / 1024, "%.1f MB");
}

void row(const char* label, const std::string& wayland, const std::string& x11) {
  std::printf("  %-46s %18s %18s\n", label, wayland.c_str(), x11.c_str());
}

double quitFigure(const QuitFigures& f, double support::Summary::*which) {
  return f.latency.empty() ? NAN : summarize(f.latency).*which;
}

// ---------------------------------------------------------------------------
// The run, part by part

// What the Wayland saver measured: on the usual output, at scale 2, and
// its memory at the small and the large end.
struct WaylandRuns {
  CpuFigures cpu;
  QuitFigures quit;
  ProtocolFigures protocol;
  DarkFigures dark;
  CpuFigures scaled;
  long smallPeakKb = -1;
  long largePeakKb = -1;
};

struct X11Runs {
  CpuFigures cpu;
  QuitFigures quit;
  DarkFigures dark;
};

void printHeading(const Options& options) {
  std::printf("\n=== Tarvolin on Wayland beside X11 ===\n");
  bench::printMachine();
  std::printf(
      "  headless sway (pixman, no Xwayland) and Xvfb, each %dx%d; CPU over %.0f s from %lld s after the\n"
      "  screen was covered; each server alone for as long first; %d quit runs each; logs in %s\n",
      SCREEN_WIDTH, SCREEN_HEIGHT, options.cpuSeconds, static_cast<long long>(CPU_SETTLE.count() / 1000),
      options.quitRuns, options.workDir.c_str());
}

WaylandRuns measureWayland(const Options& options) {
  WaylandRuns runs;
  std::printf("\n--- Wayland: sway alone, then the saver on it ---\n");
  WaylandSession session(options);
  runs.cpu = measureWaylandCpu(session, options);
  std::printf("  saver ended by SIGTERM with %s\n", runs.cpu.ended.c_str());
  std::printf("--- Wayland: quit runs ---\n");
  runs.quit = measureWaylandQuit(session, options);
  std::printf("--- Wayland: the protocol over %.0f s, logged (WAYLAND_DEBUG=client) ---\n", PROTOCOL_SECONDS);
  runs.protocol = measureWaylandProtocol(session, options);
  std::printf("--- Wayland: the saver with every output powered off ---\n");
  runs.dark = measureWaylandDark(session, options);

  std::printf("--- Wayland: the saver on %dx%d at scale %.0f ---\n", SCALED_OUTPUT.width,
              SCALED_OUTPUT.height, SCALED_OUTPUT.scale);
  {
    WaylandSession scaledSession(options, SCALED_OUTPUT);
    runs.scaled = measureWaylandCpu(scaledSession, options);
  }
  std::printf("  saver ended by SIGTERM with %s\n", runs.scaled.ended.c_str());
  std::printf("--- Wayland: peak memory at %dx%d and %dx%d ---\n", SMALL_OUTPUT.width, SMALL_OUTPUT.height,
              LARGE_OUTPUT.width, LARGE_OUTPUT.height);
  runs.smallPeakKb = measureWaylandPeak(options, SMALL_OUTPUT);
  runs.largePeakKb = measureWaylandPeak(options, LARGE_OUTPUT);
  return runs;
}

X11Runs measureX11(const Options& options) {
  X11Runs runs;
  std::printf("--- X11: Xvfb alone, then the saver on it ---\n");
  runs.cpu = measureX11Cpu(options);
  std::printf("  saver ended by SIGTERM with %s\n", runs.cpu.ended.c_str());
  std::printf("--- X11: quit runs ---\n");
  runs.quit = measureX11Quit(options);
  std::printf("--- X11: the saver with the display off by DPMS (the tests' stand-in) ---\n");
  runs.dark = measureX11Dark(options);
  return runs;
}

// The saver's CPU and what it adds to its server's, schedstat.
double withServer(const CpuFigures& f) {
  return f.saver.schedPercent + f.server.schedPercent - f.serverIdle.schedPercent;
}

void printSideBySide(const WaylandRuns& wl, const X11Runs& x) {
  const CpuFigures& wayland = wl.cpu;
  const CpuFigures& x11 = x.cpu;
  std::printf("\n--- Side by side (this run, %dx%d) ---\n", SCREEN_WIDTH, SCREEN_HEIGHT);
  row("", "Wayland (sway)", "X11 (Xvfb)");
  row("saver CPU, % of a core (/proc stat)", percent(wayland.saver.statPercent),
      percent(x11.saver.statPercent));
  row("saver CPU (schedstat)", percent(wayland.saver.schedPercent), percent(x11.saver.schedPercent));
  row("server CPU with the saver (stat)", percent(wayland.server.statPercent),
      percent(x11.server.statPercent));
  row("server CPU alone, no client (stat)", percent(wayland.serverIdle.statPercent),
      percent(x11.serverIdle.statPercent));
  row("server CPU the saver adds (stat)",
      percent(wayland.server.statPercent - wayland.serverIdle.statPercent),
      percent(x11.server.statPercent - x11.serverIdle.statPercent));
  row("server CPU with the saver (schedstat)", percent(wayland.server.schedPercent),
      percent(x11.server.schedPercent));
  row("server CPU alone (schedstat)", percent(wayland.serverIdle.schedPercent),
      percent(x11.serverIdle.schedPercent));
  row("server CPU the saver adds (schedstat)",
      percent(wayland.server.schedPercent - wayland.serverIdle.schedPercent),
      percent(x11.server.schedPercent - x11.serverIdle.schedPercent));
  row("saver + what it adds to the server (schedstat)", percent(withServer(wayland)),
      percent(withServer(x11)));
  row("saver wake-ups a second", figureText(wayland.saver.wakeupsPerSecond, "%.1f"),
      figureText(x11.saver.wakeupsPerSecond, "%.1f"));
  row("  over the saver's threads", std::to_string(wayland.saver.threads), std::to_string(x11.saver.threads));
  row("server wake-ups a second, with the saver", figureText(wayland.server.wakeupsPerSecond, "%.1f"),
      figureText(x11.server.wakeupsPerSecond, "%.1f"));
  row("server wake-ups a second, alone", figureText(wayland.serverIdle.wakeupsPerSecond, "%.1f"),
      figureText(x11.serverIdle.wakeupsPerSecond, "%.1f"));
  row("saver CPU, outputs / display off (schedstat)", figureText(wl.dark.saver.schedPercent, "%.4f %%"),
      figureText(x.dark.saver.schedPercent, "%.4f %%"));
  row("saver wake-ups a second, outputs / display off", figureText(wl.dark.saver.wakeupsPerSecond, "%.2f"),
      figureText(x.dark.saver.wakeupsPerSecond, "%.2f"));
  if (!wl.dark.note.empty())
    std::printf("  (no Wayland figure with the outputs off: %s)\n", wl.dark.note.c_str());
  row("saver peak RSS (VmHWM) at the end", megabytes(wayland.peakKb), megabytes(x11.peakKb));
  row("saver RSS (VmRSS) at the end", megabytes(wayland.residentKb), megabytes(x11.residentKb));
  row("quit: move -> process gone, median",
      figureText(quitFigure(wl.quit, &support::Summary::median), "%.2f ms"),
      figureText(quitFigure(x.quit, &support::Summary::median), "%.2f ms"));
  row("quit: p95", figureText(quitFigure(wl.quit, &support::Summary::p95), "%.2f ms"),
      figureText(quitFigure(x.quit, &support::Summary::p95), "%.2f ms"));
  row("quit: max", figureText(quitFigure(wl.quit, &support::Summary::max), "%.2f ms"),
      figureText(quitFigure(x.quit, &support::Summary::max), "%.2f ms"));
  row("quit runs timed", std::to_string(wl.quit.latency.size()), std::to_string(x.quit.latency.size()));
  const auto counts = [](const QuitFigures& f) {
    return std::to_string(f.missed) + " / " + std::to_string(f.nonZero) + " / " +
           std::to_string(f.endedEarly);
  };
  row("  not ended within 3 s / non-zero / early", counts(wl.quit), counts(x.quit));
  row("  last run ended with", wl.quit.lastEnding, x.quit.lastEnding);
  std::printf(
      "  (server: on Wayland sway and the rest of its session (%s); on X11 %s.\n"
      "   Wayland's quit is timed from one %.0f-px virtual-pointer move, the first the saver hears of\n"
      "   after the pointer came in; X11's from one 1-px XTest move, as the process benchmark's.\n"
      "   \"early\": ended before the timed move. Wake-ups: voluntary context switches, summed over the\n"
      "   threads.)\n",
      namesText(wayland.server.names).c_str(), namesText(x11.server.names).c_str(), MOVE_PIXELS);
}

void printProtocol(const ProtocolFigures& protocol) {
  std::printf("\n--- The saver's Wayland protocol, a second (%.0f s, logged; ended by SIGTERM with %s) ---\n",
              PROTOCOL_SECONDS, protocol.ended.c_str());
  for (std::size_t i = 0; i < protocol.perSecond.size() && i < PROTOCOL_LINES_SHOWN; ++i)
    std::printf("  %-46s %10.1f\n", protocol.perSecond[i].first.c_str(), protocol.perSecond[i].second);
  std::printf("  %-46s %10.2f\n", "wake-ups per commit, logged run",
              protocol.wakeupsPerSecond / std::max(protocol.commitsPerSecond, 1e-9));
  std::printf("  %-46s %10.2f\n", "buffer releases per attach",
              protocol.releasesPerSecond / std::max(protocol.attachesPerSecond, 1e-9));
}

void printSizes(const WaylandRuns& wl) {
  const CpuFigures& wayland = wl.cpu;
  std::printf("\n--- Wayland at other sizes and scales (this run) ---\n");
  row("", "1920x1080, scale 1", "3840x2160, scale 2");
  row("saver CPU (schedstat)", percent(wayland.saver.schedPercent), percent(wl.scaled.saver.schedPercent));
  row("saver CPU (/proc stat)", percent(wayland.saver.statPercent), percent(wl.scaled.saver.statPercent));
  row("server CPU the saver adds (schedstat)",
      percent(wayland.server.schedPercent - wayland.serverIdle.schedPercent),
      percent(wl.scaled.server.schedPercent - wl.scaled.serverIdle.schedPercent));
  row("saver wake-ups a second", figureText(wayland.saver.wakeupsPerSecond, "%.1f"),
      figureText(wl.scaled.saver.wakeupsPerSecond, "%.1f"));
  row("saver peak RSS (VmHWM)", megabytes(wayland.peakKb), megabytes(wl.scaled.peakKb));
  std::printf("  saver peak RSS (VmHWM): %s at %dx%d, %s at %dx%d scale %.0f, %s at %dx%d\n",
              megabytes(wl.smallPeakKb).c_str(), SMALL_OUTPUT.width, SMALL_OUTPUT.height,
              megabytes(wl.scaled.peakKb).c_str(), SCALED_OUTPUT.width, SCALED_OUTPUT.height,
              SCALED_OUTPUT.scale, megabytes(wl.largePeakKb).c_str(), LARGE_OUTPUT.width,
              LARGE_OUTPUT.height);
}

void printGoal(const WaylandRuns& wl, const X11Runs& x) {
  const auto memoryVerdict = [smallPeakKb = wl.smallPeakKb](long peakKb, double goalMb) {
    if (peakKb < 0 || smallPeakKb < 0) return std::string("no figure");
    const double over = static_cast<double>(peakKb - smallPeakKb) / 1024;
    return std::string(over <= goalMb ? "within" : "over") + ", " + figureText(over, "%+.1f MB");
  };
  const double statRatio = wl.cpu.saver.statPercent / x.cpu.saver.statPercent;
  const double schedRatio = wl.cpu.saver.schedPercent / x.cpu.saver.schedPercent;
  const auto verdict = [](double ratio) {
    return std::isnan(ratio) ? "no figure" : ratio <= CPU_RATIO_GOAL ? "within" : "over";
  };
  std::printf("\n--- Goal ---\n");
  std::printf("  Wayland saver CPU within the X11 saver's: %s, %s x (stat); %s, %s x (schedstat)\n",
              verdict(statRatio), figureText(statRatio, "%.2f").c_str(), verdict(schedRatio),
              figureText(schedRatio, "%.2f").c_str());
  std::printf("  (with what each adds to its server, schedstat: %s x)\n",
              figureText(withServer(wl.cpu) / withServer(x.cpu), "%.2f").c_str());
  std::printf("  Wayland peak RSS at %dx%d within %.0f MB of %dx%d's: %s\n", LARGE_OUTPUT.width,
              LARGE_OUTPUT.height, LARGE_MEMORY_GOAL_MB, SMALL_OUTPUT.width, SMALL_OUTPUT.height,
              memoryVerdict(wl.largePeakKb, LARGE_MEMORY_GOAL_MB).c_str());
  std::printf("  Wayland peak RSS at %dx%d scale %.0f within %.0f MB of it: %s\n\n", SCALED_OUTPUT.width,
              SCALED_OUTPUT.height, SCALED_OUTPUT.scale, SCALED_MEMORY_GOAL_MB,
              memoryVerdict(wl.scaled.peakKb, SCALED_MEMORY_GOAL_MB).c_str());
}

int run(const Options& options) {
  printHeading(options);
  const WaylandRuns wayland = measureWayland(options);
  const X11Runs x11 = measureX11(options);
  printSideBySide(wayland, x11);
  printProtocol(wayland.protocol);
  printSizes(wayland);
  printGoal(wayland, x11);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::benchMain("tarvolin_wayland_bench", "/tmp/tarvolin-wbench-XXXXXX",
                          [&](const fs::path& workDir) {
                            Options options = parseOptions(argc, argv);
                            options.workDir = workDir;
                            return run(options);
                          });
}
