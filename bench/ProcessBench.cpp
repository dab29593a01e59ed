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
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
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
#include "support/WindowWatch.h"
#include "support/XvfbServer.h"

namespace {

namespace fs = std::filesystem;
using bench::BenchFailure;
using bench::childOnDisplay;
using bench::describe;
using bench::seconds;
using bench::secondsSpan;
using support::Clock;
using support::ExitStatus;
using support::figureText;
using support::Millis;
using support::millisOf;
using support::printSummary;
using support::Process;
using support::summarize;
using Wanted = support::WindowWatch::Wanted;
using namespace std::chrono_literals;

// Gives a span as a plain double, the form in which the figure vectors collect their latencies.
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
  // Goes into row labels and also into file names, so runs of one program at 1280x1024 and at
  // 7680x4320 keep separate logs and counter files.
  std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Screen USUAL_SCREEN{1280, 1024};
constexpr Screen LARGE_SCREEN{7680, 4320};
// A laptop's screen, at 100 % and at the 200 % that GNOME and KDE set on
// X11 with Xft.dpi 192: Qt then draws at a device pixel ratio of 2.
constexpr Screen LAPTOP_SCREEN{2560, 1440};
constexpr int DOUBLE_DPI = 192;

struct Options {
  // These four have no default; parseOptions refuses to go on while one of them is empty.
  std::string tarvolin, spinning, counted, xdotool;
  // Where Debian's xscreensaver-data puts its hacks; empty skips the peer.
  std::string hacks = "/usr/libexec/xscreensaver";
  // The length of the window between two samples. With the defaults it runs from about 1 s to 21 s
  // after the program's start.
  double cpuSeconds = 20;
  double warmupSeconds = 1;
  // Counted from the program's start, not from the first sample. The reading is left out when the
  // window ends before it is due.
  double rssAfterSeconds = 5;
  int quitRuns = 20;
  // Also the number of SIGKILL runs, which serve only as a comparison.
  int startRuns = 10;
  // Between the window showing and the input: the saver has seen the
  // pointer's first position and is deep in its step rhythm.
  Clock::duration settle = 500ms;
  // Stays empty until main has made the directory; the failure path in main uses that to tell
  // whether there are logs to point to.
  fs::path workDir;
};

// Reads the arguments as pairs, so the key at index 1 has its value at index 2 and the next key is
// at 3. A key given twice keeps the later value. The environment's numbers are applied last, over
// the defaults.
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
  // Checked before the work directory exists or a process starts, so a forgotten path costs
  // nothing but this message.
  if (options.tarvolin.empty() || options.spinning.empty() || options.counted.empty() ||
      options.xdotool.empty())
    throw BenchFailure("usage: tarvolin_process_bench --tarvolin P --spinning P --counted P --xdotool P");
  // Shorter runs while working on the benchmarks themselves.
  options.cpuSeconds = bench::envNumber("TARVOLIN_BENCH_CPU_SECONDS", options.cpuSeconds);
  // envNumber works in doubles and the cast drops the fraction: 7.9 gives 7 runs.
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
// Matters only for a program that hangs at its start: waitForWindow also gives up as soon as the
// child has ended, so a crash doesn't cost the 15 s.
constexpr Millis MAP_TIMEOUT = 15s;

// ---------------------------------------------------------------------------
// A private X server, our watch on its windows and our input to it

class Xvfb {
 public:
  Xvfb(const Options& options, const std::string& name, Screen screen = USUAL_SCREEN)
      : server_(support::XServer::usual(options.workDir / (name + ".xvfb.log"), screen.width, screen.height)),
        input_(server_.display()),
        watch_(server_.display()) {}

  const std::string& display() const { return server_.display(); }
  Process& server() { return server_.process(); }
  support::FakeInput& input() { return input_; }
  support::WindowWatch& watch() { return watch_; }

 private:
  support::XServer server_;
  support::FakeInput input_;
  support::WindowWatch watch_;
};

Wanted saverWindow(Screen screen) {
  return {"Form1", screen.width, screen.height};
}
const Wanted SAVER_WINDOW = saverWindow(USUAL_SCREEN);
const Wanted SETTINGS_WINDOW{"設定", 0, 0};

// ---------------------------------------------------------------------------
// /proc

// The process's counts now, which must be there: it is ours and running.
support::Reading readRunning(pid_t pid) {
  support::Reading reading = support::readProcesses({pid});
  if (!reading.has(pid)) throw BenchFailure("no /proc stat for pid " + std::to_string(pid));
  return reading;
}

// ---------------------------------------------------------------------------
// 1. Processor time

struct CpuFigures {
  std::string label;
  // A share of one core, so a process with two busy threads could reach 200. NaN here and below
  // means not measured, which the tables can then tell from a true 0.
  double percent = NAN;           // from /proc/PID/stat
  double scheduledPercent = NAN;  // from schedstat
  double xvfbPercent = NAN;
  // This, the pumps and the rounds come from the mapped counters; a run without them keeps NaN,
  // NaN and 0.
  double stepsPerSecond = NAN;
  double pumpsPerSecond = NAN;
  std::uint64_t rounds = 0;
  // -1 marks a reading not taken, as for the early one when the window is too short to reach it.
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

// What a counted variant's pump had counted at one moment; nothing for the
// others.
struct PumpCounts {
  std::uint64_t steps = 0, pumps = 0, rounds = 0, drawnSteps = 0, drawNanos = 0, pausedSteps = 0,
                pauseNanos = 0;
};

PumpCounts countsOf(const bench::PumpCounters* counters) {
  if (counters == nullptr) return {};
  return {counters->steps.load(),      counters->pumps.load(),     counters->rounds.load(),
          counters->drawnSteps.load(), counters->drawNanos.load(), counters->pausedSteps.load(),
          counters->pauseNanos.load()};
}

// The saver's and its server's counts at one moment.
struct Sample {
  support::Reading saver;
  support::Reading server;
  PumpCounts pump;
};

Sample sample(Process& saver, Process& server, const bench::PumpCounters* counters,
              const std::string& label) {
  if (!saver.running()) throw BenchFailure(label + " ended by itself while measured");
  support::Reading saverReading = readRunning(saver.pid());
  support::Reading serverReading = readRunning(server.pid());
  return {std::move(saverReading), std::move(serverReading), countsOf(counters)};
}

// The figures of the window between the two samples; the pump's only
// where it counted.
void noteWindow(const Sample& first, const Sample& last, bool counted, CpuFigures& figures) {
  const support::Usage saver = support::usageBetween(first.saver, last.saver);
  figures.percent = saver.statPercent;
  figures.scheduledPercent = saver.schedPercent;
  figures.xvfbPercent = support::usageBetween(first.server, last.server).statPercent;
  figures.wakeupsPerSecond = saver.wakeupsPerSecond;
  figures.threads = saver.threads;
  if (!counted) return;
  const double wall = seconds(last.saver.at - first.saver.at);
  const PumpCounts& a = first.pump;
  const PumpCounts& b = last.pump;
  figures.stepsPerSecond = static_cast<double>(b.steps - a.steps) / wall;
  figures.pumpsPerSecond = static_cast<double>(b.pumps - a.pumps) / wall;
  figures.rounds = b.rounds - a.rounds;
  const auto perStep = [](std::uint64_t nanos, std::uint64_t steps) {
    return steps == 0 ? NAN : static_cast<double>(nanos) / static_cast<double>(steps) / 1000;
  };
  figures.drawMicros = perStep(b.drawNanos - a.drawNanos, b.drawnSteps - a.drawnSteps);
  figures.pauseMicros = perStep(b.pauseNanos - a.pauseNanos, b.pausedSteps - a.pausedSteps);
}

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
  if (xftDpi > 0) x.watch().setXftDpi(xftDpi);
  bench::PumpCounters* counters = nullptr;
  if (counted) {
    const fs::path file = options.workDir / (program + ".counters");
    counters = bench::mapPumpCounters(file.c_str(), true);
    if (counters == nullptr) throw BenchFailure("cannot map " + file.string());
    extra["TARVOLIN_BENCH_COUNTERS"] = file.string();
  }
  Process saver(childOnDisplay(argv, x.display(), options.workDir / ("cpu-" + program + ".log"), extra));
  if (!x.watch().waitForWindow(saverWindow(screen), saver, MAP_TIMEOUT))
    throw BenchFailure(label + ": no full-screen Form1 window appeared");

  std::this_thread::sleep_until(saver.startedAt() + secondsSpan(warmupSeconds));
  const Sample first = sample(saver, x.server(), counters, label);
  const auto window = secondsSpan(options.cpuSeconds);
  const auto early = secondsSpan(options.rssAfterSeconds);
  if (saver.startedAt() + early < first.saver.at + window) {
    std::this_thread::sleep_until(saver.startedAt() + early);
    figures.peakKbEarly = support::memory(saver.pid()).peakKb;
  }
  std::this_thread::sleep_until(first.saver.at + window);
  const Sample last = sample(saver, x.server(), counters, label);
  const support::Memory atEnd = support::memory(saver.pid());
  figures.peakKbEnd = atEnd.peakKb;
  figures.rssKbEnd = atEnd.residentKb;
  noteWindow(first, last, counters != nullptr, figures);
  // A signal asks the saver for the same close as input does.
  figures.ended = describe(saver.stop(SIGTERM, STOP_GRACE));
  return figures;
}

// ---------------------------------------------------------------------------
// 2. Quit latency

// Kill sends no input: SIGKILL to the running saver, for the time the
// kernel alone takes to take a process of this size down.
enum class Input { PointerMove, Key, XdotoolMove, Kill };

// The vectors can differ in length, since a run adds only the times it really got. Entries at the
// same index therefore need not belong to the same run.
struct QuitFigures {
  std::vector<double> latency;         // input sent -> process gone
  std::vector<double> toUnmapped;      // input sent -> the server saw the window go
  std::vector<double> toolExitToGone;  // xdotool only: its exit -> saver gone
  std::vector<double> toolLife;        // xdotool only: its spawn -> its exit
  std::vector<double> startToMapped;   // by the way, every run starts the saver
  // Runs in which the saver outlived the timeout. They add nothing to `latency`, so its summary
  // must be read together with this count.
  int missed = 0;
  // Runs that ended in time but not with exit status 0. Kill runs are left out, as SIGKILL can't
  // end in a clean exit.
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
    x.watch().drainEvents();
    Process saver(
        childOnDisplay({options.tarvolin, "/s"}, x.display(), options.workDir / ("quit-" + name + ".log")));
    const auto mapped = x.watch().waitForWindow(saverWindow(screen), saver, MAP_TIMEOUT);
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
      Process tool(childOnDisplay({options.xdotool, "mousemove_relative", "--", std::to_string(dx), "0"},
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
      const support::WindowWatch::Ended ended = x.watch().watchEnd(saver, mapped->window, QUIT_TIMEOUT);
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
                          const Wanted& wanted) {
  StartFigures figures;
  Xvfb x(options, "start-" + name);
  for (int run = 0; run < options.startRuns; ++run) {
    x.watch().drainEvents();
    Process program(childOnDisplay({options.tarvolin, switchText}, x.display(),
                                   options.workDir / ("start-" + name + ".log")));
    const auto mapped = x.watch().waitForWindow(wanted, program, MAP_TIMEOUT);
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
  // 36,864 kB give 36.0. The negative marker becomes NaN first, since dividing it would print a
  // small number that looks like a reading.
  return figureText(kb < 0 ? NAN : static_cast<double>(kb) / 1024, "%.1f");
}

void printCpuRow(const CpuFigures& f) {
  // The widths must stay in step with the heading that run prints above these rows. The temporary
  // strings behind the c_str calls live until printf has returned.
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
  // NaN carries through the addition, so an unmeasured peer makes the sum and each ratio built on
  // it NaN too, and the goal then shows no figure.
  double sum() const { return client + server; }
};

struct PeerFigures {
  // Empty when no comparison was made; run tests this to choose what it prints.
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
  const auto warmup = secondsSpan(options.warmupSeconds);
  const auto window = secondsSpan(options.cpuSeconds);
  const auto measure = [&](Process& child, const std::string& label) {
    std::this_thread::sleep_until(child.startedAt() + warmup);
    if (!child.running()) throw BenchFailure(label + " ended by itself");
    const support::Reading before = readRunning(child.pid());
    const support::Reading serverBefore = readRunning(x.server().pid());
    std::this_thread::sleep_until(before.at + window);
    if (!child.running()) throw BenchFailure(label + " ended by itself while measured");
    const support::Usage client = support::usageBetween(before, readRunning(child.pid()));
    const support::Usage server = support::usageBetween(serverBefore, readRunning(x.server().pid()));
    return ClientAndServer{client.statPercent, server.statPercent, client.wakeupsPerSecond};
  };
  {
    Process saver(
        childOnDisplay({options.tarvolin, "/s"}, x.display(), options.workDir / "peer-tarvolin.log"));
    if (!x.watch().waitForWindow(SAVER_WINDOW, saver, MAP_TIMEOUT))
      throw BenchFailure("peer run: no Form1 window appeared");
    figures.tarvolin = measure(saver, "tarvolin /s");
    saver.stop(SIGTERM, STOP_GRACE);
  }
  {
    Process peer(childOnDisplay({figures.hack, "-root"}, x.display(), options.workDir / "peer-hack.log"));
    figures.peer = measure(peer, figures.hack);
    peer.stop(SIGTERM, STOP_GRACE);
  }
  return figures;
}

// ---------------------------------------------------------------------------
// The run, part by part, each printing its figures as it ends

struct CpuRuns {
  CpuFigures real, counted, spinning, large, countedLarge, laptop, laptopDouble, countedLaptop,
      countedLaptopDouble, dark;
};

void printHeading(const Options& options) {
  std::printf("\n=== Tarvolin process benchmarks ===\n");
  bench::printMachine();
  std::printf("  each part under its own Xvfb %sx24 unless it says %s; child logs in %s\n",
              USUAL_SCREEN.text().c_str(), LARGE_SCREEN.text().c_str(), options.workDir.c_str());
}

CpuRuns measureCpuRuns(const Options& options) {
  std::printf("\n--- 1. Processor time over %.0f s, counted from %.0f s after start (%% of one core) ---\n",
              options.cpuSeconds, options.warmupSeconds);
  CpuRuns runs;
  runs.real = measureCpu(options, "tarvolin /s", {options.tarvolin, "/s"}, false);
  runs.counted = measureCpu(options, "tarvolin_counted", {options.counted}, true);
  runs.spinning = measureCpu(options, "tarvolin_spinning", {options.spinning}, true);
  runs.large = measureCpu(options, "tarvolin /s at " + LARGE_SCREEN.text(), {options.tarvolin, "/s"}, false,
                          LARGE_SCREEN);
  runs.countedLarge = measureCpu(options, "tarvolin_counted at " + LARGE_SCREEN.text(), {options.counted},
                                 true, LARGE_SCREEN);
  // The same laptop screen at scale 1 and at scale 2: the picture's pixels
  // grow four times, nothing else should.
  runs.laptop = measureCpu(options, "tarvolin /s at " + LAPTOP_SCREEN.text(), {options.tarvolin, "/s"}, false,
                           LAPTOP_SCREEN);
  runs.laptopDouble = measureCpu(options, "  the same at scale 2", {options.tarvolin, "/s"}, false,
                                 LAPTOP_SCREEN, {}, NAN, DOUBLE_DPI);
  runs.countedLaptop = measureCpu(options, "tarvolin_counted at " + LAPTOP_SCREEN.text(), {options.counted},
                                  true, LAPTOP_SCREEN);
  runs.countedLaptopDouble = measureCpu(options, "  the same at scale 2", {options.counted}, true,
                                        LAPTOP_SCREEN, {}, NAN, DOUBLE_DPI);
  // The display put out by the user's DPMS timeout, 1 s from the last input
  // here, through the tests' stand-in for the extension (Xvfb has none); the
  // window starts 2 s later than the others, with the display long off.
  support::FakeDpms::Settings offSoon;
  offSoon.offSeconds = 1;
  const support::FakeDpms dpms(options.workDir / "dpms", offSoon);
  runs.dark = measureCpu(options, "tarvolin /s, display off", {options.tarvolin, "/s"}, false, USUAL_SCREEN,
                         dpms.environment(), options.warmupSeconds + 2);
  const auto forced = dpms.forced();
  if (forced.size() != 1 || forced.front().level != 3)
    throw BenchFailure("tarvolin /s did not put the display out (" + std::to_string(forced.size()) +
                       " levels forced)");
  return runs;
}

void printCpuRuns(const CpuRuns& runs) {
  std::printf("  %-30s %8s %9s %8s %7s %8s %6s %7s %4s %8s %8s %8s %8s   %s\n", "", "CPU stat", "schedstat",
              "Xvfb CPU", "steps/s", "pumps/s", "rounds", "wakes/s", "thr", "draw us", "pause us", "HWM@5s",
              "HWM@end", "ended by SIGTERM with");
  for (const CpuFigures* f :
       {&runs.real, &runs.counted, &runs.spinning, &runs.large, &runs.countedLarge, &runs.laptop,
        &runs.laptopDouble, &runs.countedLaptop, &runs.countedLaptopDouble, &runs.dark})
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
  const double ratio = runs.spinning.percent / std::max(runs.real.percent, 1e-9);
  std::printf(
      "  spinning / sleeping CPU: %.0fx (stat), %.0fx (schedstat); spinning steps/s / sleeping: %.1fx\n",
      ratio, runs.spinning.scheduledPercent / std::max(runs.real.scheduledPercent, 1e-9),
      runs.spinning.stepsPerSecond / std::max(runs.counted.stepsPerSecond, 1e-9));
}

void printPeer(const Options& options, const PeerFigures& peer) {
  if (peer.hack.empty())
    std::printf("  peer: no %s in %s (Debian package xscreensaver-data)\n", PEER_HACK, options.hacks.c_str());
  else
    std::printf(
        "  peer, one Xvfb, %.0f s each: tarvolin /s %.2f %% + Xvfb %.2f %%, then %s -root %.2f %% + Xvfb "
        "%.2f %%\n",
        options.cpuSeconds, peer.tarvolin.client, peer.tarvolin.server, PEER_HACK, peer.peer.client,
        peer.peer.server);
}

struct QuitRuns {
  QuitFigures move, key, tool, killed, moveLarge;
};

QuitRuns measureQuitRuns(const Options& options) {
  std::printf("\n--- 2. Quit latency: input sent -> process gone, %d runs each ---\n", options.quitRuns);
  QuitRuns runs;
  runs.move = measureQuit(options, Input::PointerMove, "move", options.quitRuns);
  runs.key = measureQuit(options, Input::Key, "key", options.quitRuns);
  runs.tool = measureQuit(options, Input::XdotoolMove, "xdotool", options.quitRuns);
  runs.killed = measureQuit(options, Input::Kill, "kill", options.startRuns);
  runs.moveLarge = measureQuit(options, Input::PointerMove, "move-large", options.quitRuns, LARGE_SCREEN);
  return runs;
}

void printQuitRuns(const QuitRuns& runs) {
  printSummary("1-px pointer move (own XTest request)", summarize(runs.move.latency), "ms");
  printSummary("  of which input -> window unmapped", summarize(runs.move.toUnmapped), "ms");
  printSummary("key press \"a\" (own XTest request)", summarize(runs.key.latency), "ms");
  printSummary("  of which input -> window unmapped", summarize(runs.key.toUnmapped), "ms");
  printSummary("xdotool mousemove_relative: spawn -> gone", summarize(runs.tool.latency), "ms");
  printSummary("  xdotool's own life: spawn -> its exit", summarize(runs.tool.toolLife), "ms");
  printSummary("  xdotool exit -> saver gone (<0: saver first)", summarize(runs.tool.toolExitToGone), "ms");
  printSummary("for comparison, no input: SIGKILL -> gone", summarize(runs.killed.latency), "ms");
  printSummary(("1-px pointer move at " + LARGE_SCREEN.text()).c_str(), summarize(runs.moveLarge.latency),
               "ms");
  printSummary("  of which input -> window unmapped", summarize(runs.moveLarge.toUnmapped), "ms");
  const std::pair<const char*, const QuitFigures*> kinds[] = {
      {"move", &runs.move}, {"key", &runs.key}, {"xdotool", &runs.tool}, {"move 8K", &runs.moveLarge}};
  for (const auto& [label, f] : kinds)
    std::printf("  %-8s runs not ended within 3 s: %d, ended with a non-zero status: %d, last: %s\n", label,
                f->missed, f->nonZero, f->lastEnding.c_str());
}

struct StartRuns {
  StartFigures saver, settings;
};

double peakMb(const CpuFigures& f) {
  return static_cast<double>(std::max(f.peakKbEarly, f.peakKbEnd)) / 1024.0;
}

StartRuns measureStartRuns(const Options& options) {
  std::printf("\n--- 3. Start-up and memory ---\n");
  return {measureStart(options, "saver", "/s", SAVER_WINDOW),
          measureStart(options, "settings", "/c", SETTINGS_WINDOW)};
}

void printStartAndMemory(const Options& options, const StartRuns& start, const QuitRuns& quit,
                         const CpuRuns& cpu) {
  std::vector<double> warmStarts = quit.move.startToMapped;
  warmStarts.insert(warmStarts.end(), quit.key.startToMapped.begin(), quit.key.startToMapped.end());
  printSummary("tarvolin /s: spawn -> 1280x1024 \"Form1\" mapped", summarize(start.saver.toMapped), "ms");
  std::printf("  %-50s first run %.2f ms, ended by SIGTERM with %s\n", "", start.saver.toMapped.front(),
              start.saver.ended.c_str());
  printSummary("  the same, over the quit runs", summarize(warmStarts), "ms");
  printSummary("tarvolin /c: spawn -> settings window mapped", summarize(start.settings.toMapped), "ms");
  std::printf("  (the settings window is the one titled \"%s\", any size)\n", SETTINGS_WINDOW.title.c_str());
  for (const CpuFigures* f : {&cpu.real, &cpu.large, &cpu.laptop, &cpu.laptopDouble})
    std::printf("  %-30s peak RSS (VmHWM) %s MB at %.0f s, %s MB at %.0f s after start; VmRSS then %s MB\n",
                f->label.c_str(), megabytes(f->peakKbEarly).c_str(), options.rssAfterSeconds,
                megabytes(f->peakKbEnd).c_str(), options.warmupSeconds + options.cpuSeconds,
                megabytes(f->rssKbEnd).c_str());
}

// One row of the side-by-side tables.
void row(const std::string& label, const std::string& left, const std::string& right = "") {
  if (right.empty())
    std::printf("  %-44s %16s\n", label.c_str(), left.c_str());
  else
    std::printf("  %-44s %16s %16s\n", label.c_str(), left.c_str(), right.c_str());
}

void printSideBySide(const CpuRuns& cpu, const PeerFigures& peer, const QuitRuns& quit) {
  std::printf("\n--- Side by side (this run) ---\n");
  row("", "tarvolin /s", PEER_HACK);
  row("client CPU", figureText(peer.tarvolin.client, "%.2f %%"), figureText(peer.peer.client, "%.2f %%"));
  row("X server CPU under it", figureText(peer.tarvolin.server, "%.2f %%"),
      figureText(peer.peer.server, "%.2f %%"));
  row("client + server", figureText(peer.tarvolin.sum(), "%.2f %%"), figureText(peer.peer.sum(), "%.2f %%"));
  row("ratio of the sums, tarvolin / peer", figureText(peer.tarvolin.sum() / peer.peer.sum(), "%.2fx"));
  row("client wake-ups a second", figureText(peer.tarvolin.wakeupsPerSecond, "%.1f"),
      figureText(peer.peer.wakeupsPerSecond, "%.1f"));
  row("", "display on", "display off");
  row("client CPU (schedstat), display on and off", figureText(cpu.real.scheduledPercent, "%.3f %%"),
      figureText(cpu.dark.scheduledPercent, "%.4f %%"));
  row("client wake-ups a second, display on and off", figureText(cpu.real.wakeupsPerSecond, "%.1f"),
      figureText(cpu.dark.wakeupsPerSecond, "%.2f"));
  std::printf("  %-44s %16s   (%d threads)\n", "  per step (tarvolin_counted)",
              figureText(cpu.counted.wakeupsPerSecond / cpu.counted.stepsPerSecond, "%.2f").c_str(),
              cpu.counted.threads);
  row("step's drawing before its pause (thread CPU)", figureText(cpu.counted.drawMicros, "%.1f us"));
  row("  its pause: the held part, sending, the wait", figureText(cpu.counted.pauseMicros, "%.1f us"));
  for (const auto& [screen, f, q] : {std::tuple{USUAL_SCREEN, &cpu.real, &quit.move},
                                     std::tuple{LARGE_SCREEN, &cpu.large, &quit.moveLarge}}) {
    row("peak RSS at " + screen.text(), figureText(peakMb(*f), "%.1f MB"));
    row("quit p95 at " + screen.text(),
        figureText(q->missed > 0 ? NAN : summarize(q->latency).p95, "%.2f ms"));
  }

  row("", "scale 1", "scale 2");
  row("client CPU (stat) at " + LAPTOP_SCREEN.text(), figureText(cpu.laptop.percent, "%.2f %%"),
      figureText(cpu.laptopDouble.percent, "%.2f %%"));
  row("  X server CPU under it", figureText(cpu.laptop.xvfbPercent, "%.2f %%"),
      figureText(cpu.laptopDouble.xvfbPercent, "%.2f %%"));
  row("  client wake-ups a second", figureText(cpu.laptop.wakeupsPerSecond, "%.1f"),
      figureText(cpu.laptopDouble.wakeupsPerSecond, "%.1f"));
  row("  step's drawing (tarvolin_counted)", figureText(cpu.countedLaptop.drawMicros, "%.1f us"),
      figureText(cpu.countedLaptopDouble.drawMicros, "%.1f us"));
  row("  its pause (tarvolin_counted)", figureText(cpu.countedLaptop.pauseMicros, "%.1f us"),
      figureText(cpu.countedLaptopDouble.pauseMicros, "%.1f us"));
  row("  peak RSS", figureText(peakMb(cpu.laptop), "%.1f MB"),
      figureText(peakMb(cpu.laptopDouble), "%.1f MB"));
}

bench::Goals goalsOf(const CpuRuns& cpu, const PeerFigures& peer, const QuitRuns& quit,
                     const StartRuns& start) {
  bench::Goals goals;
  goals.add("client CPU of tarvolin /s (stat), % of a core", cpu.real.percent, 0.5, "%.2f %%");
  goals.add("client + server, ratio to popsquares'", peer.tarvolin.sum() / peer.peer.sum(), 0.25, "%.2fx");
  goals.add("wake-ups per step", cpu.counted.wakeupsPerSecond / cpu.counted.stepsPerSecond, 1.2, "%.2f");
  goals.add("client CPU with the display off (schedstat), % of a core", cpu.dark.scheduledPercent, 0.01,
            "%.4f %%");
  goals.add("client wake-ups a second with the display off", cpu.dark.wakeupsPerSecond, 1, "%.2f");
  goals.add("step's drawing before its pause, live process", cpu.counted.drawMicros, 60, "%.1f us");
  // A run the input didn't end is a quit that failed, not a slow one.
  const auto quitGoal = [&goals](const std::string& what, const QuitFigures& f) {
    const double p95 = f.missed > 0 ? NAN : summarize(f.latency).p95;
    goals.add(what + (f.missed > 0 ? " (" + std::to_string(f.missed) + " runs not ended)" : ""), p95, 3,
              "%.2f ms");
  };
  quitGoal("quit latency p95, pointer move", quit.move);
  quitGoal("quit latency p95, key", quit.key);
  quitGoal("quit latency p95, pointer move at " + LARGE_SCREEN.text(), quit.moveLarge);
  goals.add("peak RSS of tarvolin /s", peakMb(cpu.real), 36, "%.1f MB");
  goals.add("peak RSS at " + LARGE_SCREEN.text() + " over " + USUAL_SCREEN.text() + "'s",
            peakMb(cpu.large) / peakMb(cpu.real), 1.10, "%.2fx");
  goals.add("start to full-screen window, median", summarize(start.saver.toMapped).median, 150, "%.1f ms");
  return goals;
}

int run(const Options& options) {
  printHeading(options);
  const CpuRuns cpu = measureCpuRuns(options);
  printCpuRuns(cpu);
  const PeerFigures peer = measurePeer(options);
  printPeer(options, peer);
  const QuitRuns quit = measureQuitRuns(options);
  printQuitRuns(quit);
  const StartRuns start = measureStartRuns(options);
  printStartAndMemory(options, start, quit, cpu);
  printSideBySide(cpu, peer, quit);
  goalsOf(cpu, peer, quit, start).print();
  std::printf("  (the in-process step goal, <= 20 us warm, is under \"In-process step figures\" above)\n\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::benchMain("tarvolin_process_bench", "/tmp/tarvolin-bench-XXXXXX",
                          [&](const fs::path& workDir) {
                            Options options = parseOptions(argc, argv);
                            options.workDir = workDir;
                            return run(options);
                          });
}
