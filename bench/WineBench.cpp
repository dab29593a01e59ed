// tarvolin.scr under Wine on Xvfb, measured as bench/ProcessBench measures
// the Linux program: the processor time the running saver takes, the pace
// of its steps, and how fast input ends it. Prints figures; timings depend
// on the machine, so nothing here fails on one. Built by tests/e2e/wine,
// whose harness and Wine prefix it shares.
//
// Input comes as XTest requests sent from here, so the time starts just
// before the input reaches the server.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/e2e/ContestLayout.h"
#include "../tests/e2e/wine/WineSession.h"
#include "BenchSettings.h"
#include "platform/Tunables.h"
#include "support/FakeInput.h"
#include "support/Figures.h"
#include "support/ProcStats.h"

namespace {

using namespace e2e;
using e2e::wine::WineSession;
namespace fs = std::filesystem;

Millis processCpu(pid_t pid) {
  return support::cpuTime(pid).value_or(Millis(0));
}

// Every process of the session but the program: wineserver, services.exe,
// explorer.exe and the rest of what Wine runs beside it.
Millis sessionCpu(const fs::path& prefix, pid_t program) {
  Millis total(0);
  for (const pid_t pid : support::processesWithEnvironment("WINEPREFIX=" + prefix.string()))
    if (pid != program) total += processCpu(pid);
  return total;
}

struct Saver {
  std::unique_ptr<Process> program;
  WindowInfo window;
  Rect frame;
};

Saver startSaver(Desktop& desktop) {
  desktop.movePointer(700, 500);
  Saver saver;
  saver.program = desktop.start({"/s"});
  const auto window = desktop.x().waitForWindow(SAVER_TITLE, MAP_TIMEOUT, saver.program.get());
  if (!window) throw std::runtime_error("no saver window: " + saver.program->stderrText());
  saver.window = *window;
  std::string problem;
  const auto contest = waitForContest(desktop, *saver.program, problem);
  if (!contest) throw std::runtime_error("no contest: " + problem);
  saver.frame = contest->frame;
  return saver;
}

void measureCpuAndPace() {
  const double seconds = bench::envNumber("TARVOLIN_BENCH_CPU_SECONDS", 20);
  Desktop desktop;
  WineSession wine(desktop);
  Saver saver = startSaver(desktop);
  sleepFor(1s);

  // The steps-left row changes once a step: watched every few ms, its
  // changes count the steps.
  const Layout at(saver.frame);
  const Rect steps = at.panel(STEPS_ROW, 15);
  std::vector<std::uint8_t> last = coverage(desktop.x().grabScreen(), steps);
  int changes = 0;
  const auto paceStart = Clock::now();
  while (Clock::now() - paceStart < 5s) {
    const auto seen = coverage(desktop.x().grab(steps.x, steps.y, steps.width, steps.height),
                               {0, 0, steps.width, steps.height});
    if (seen != last) ++changes;
    last = seen;
    sleepFor(2ms);
  }
  const double paceMs = changes > 0 ? 5000.0 / changes : 0;
  std::printf("step pace under Wine: %.1f ms a step (%d steps in 5 s; pause %lld ms)\n", paceMs, changes,
              static_cast<long long>(tunables::STEP_PAUSE_PUMPS * tunables::PUMP_DURATION.count() / 1000));

  const pid_t pid = saver.program->pid();
  const Millis programBefore = processCpu(pid), sessionBefore = sessionCpu(wine.prefix(), pid);
  const auto start = Clock::now();
  sleepFor(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
  const double wall = static_cast<double>(millisSince(start));
  const double program = static_cast<double>((processCpu(pid) - programBefore).count());
  const double session = static_cast<double>((sessionCpu(wine.prefix(), pid) - sessionBefore).count());
  std::printf("processor time of tarvolin.scr /s under Wine over %.0f s: %.2f %% of one core\n", wall / 1000,
              100 * program / wall);
  std::printf("  the rest of its Wine session (wineserver, explorer.exe, services.exe, ...): %.2f %%\n",
              100 * session / wall);
  saver.program->kill();
}

enum class Gesture { Move, Key, Click };

void measureQuit(const char* what, Gesture gesture) {
  const int runs = static_cast<int>(bench::envNumber("TARVOLIN_BENCH_QUIT_RUNS", 10));
  Desktop desktop;
  WineSession wine(desktop);
  support::FakeInput input(desktop.display());
  const xcb_keycode_t keyX = input.keycode('x');
  std::vector<double> latencies;
  for (int run = 0; run < runs; ++run) {
    Saver saver = startSaver(desktop);
    if (gesture == Gesture::Key) desktop.xdotool({"windowfocus", "--sync", std::to_string(saver.window.id)});
    // The saver has seen the pointer's first position and is deep in its
    // step rhythm.
    sleepFor(500ms);
    switch (gesture) {
      case Gesture::Move: input.queueMove(1, 0); break;
      case Gesture::Key:
        input.queueKey(keyX, true);
        input.queueKey(keyX, false);
        break;
      case Gesture::Click:
        input.queueButton(1, true);
        input.queueButton(1, false);
        break;
    }
    const auto fired = input.send();
    const bool ended = saver.program->waitExit(EXIT_TIMEOUT).has_value();
    // A round trip, so only after the end is timed; it says so if the
    // server refused the input.
    input.check();
    if (!ended) throw std::runtime_error(std::string(what) + " did not end the saver");
    latencies.push_back(support::millisOf(*saver.program->endedAt() - fired));
  }
  const support::Summary summary = support::summarize(latencies);
  std::printf("quit under Wine, %s to process gone, %d runs: median %.1f ms, p95 %.1f ms\n", what, runs,
              summary.median, summary.p95);
}

}  // namespace

int main() {
  try {
    e2e::wine::templatePrefix();
    measureCpuAndPace();
    measureQuit("XTest pointer move of 1 px", Gesture::Move);
    measureQuit("XTest key", Gesture::Key);
    measureQuit("XTest click", Gesture::Click);
    return 0;
  } catch (const std::exception& problem) {
    std::fprintf(stderr, "wine bench: %s\n", problem.what());
    return 1;
  }
}
