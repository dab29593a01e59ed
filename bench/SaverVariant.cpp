// The saver as Module1 runs it, with the pump swapped: either one that spins
// on processEvents (tarvolin_spinning), to show what the sleeping pump saves,
// or the real sleeping pump behind a counter (tarvolin_counted), so steps per
// second can be read off both the same way. Built for the benchmarks only.

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <ctime>

#include "PumpCounters.h"
#include "platform/ClockRandom.h"
#include "platform/Ending.h"
#include "platform/EventPump.h"
#include "platform/QtEventPump.h"
#include "platform/SignalWatcher.h"
#include "platform/Tunables.h"
#include "platform/X11SystemSettings.h"
#include "saver/Form1.h"

namespace {

bool quitRequested = false;

void countPause(bench::PumpCounters& counters, int pumps) {
  if (pumps == tunables::STEP_PAUSE_PUMPS) counters.steps.fetch_add(1, std::memory_order_relaxed);
  if (pumps == tunables::ROUND_PAUSE_PUMPS) counters.rounds.fetch_add(1, std::memory_order_relaxed);
}

class SpinningPump final : public platform::EventPump {
 public:
  explicit SpinningPump(bench::PumpCounters& counters) : counters_(counters) {}
  void pump(int pumps, const bool& quit) override {
    countPause(counters_, pumps);
    for (int i = 0; i < pumps; ++i) {
      QCoreApplication::processEvents();
      counters_.pumps.fetch_add(1, std::memory_order_relaxed);
      if (quit) return;
    }
  }

 private:
  bench::PumpCounters& counters_;
};

std::uint64_t threadCpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// Also times the saver thread around each step pause: what it spends
// between two step pauses is one step's drawing as the live process meets
// it, caches and all.
class CountedPump final : public platform::EventPump {
 public:
  explicit CountedPump(bench::PumpCounters& counters) : counters_(counters) {}
  void pump(int pumps, const bool& quit) override {
    countPause(counters_, pumps);
    counters_.pumps.fetch_add(static_cast<std::uint64_t>(pumps), std::memory_order_relaxed);
    const bool step = pumps == tunables::STEP_PAUSE_PUMPS;
    const std::uint64_t start = threadCpuNanos();
    // After a round pause comes a whole round's set-up, which is no step.
    if (step && afterStepPause_) {
      counters_.drawNanos.fetch_add(start - stepPauseEnd_, std::memory_order_relaxed);
      counters_.drawnSteps.fetch_add(1, std::memory_order_relaxed);
    }
    inner_.pump(pumps, quit);
    const std::uint64_t end = threadCpuNanos();
    if (step) {
      counters_.pauseNanos.fetch_add(end - start, std::memory_order_relaxed);
      counters_.pausedSteps.fetch_add(1, std::memory_order_relaxed);
    }
    afterStepPause_ = step;
    stepPauseEnd_ = end;
  }

 private:
  bench::PumpCounters& counters_;
  platform::QtEventPump inner_;
  bool afterStepPause_ = false;
  std::uint64_t stepPauseEnd_ = 0;
};

}  // namespace

int main(int, char** argv) {
  static bench::PumpCounters unshared;
  bench::PumpCounters* counters = bench::mapPumpCounters(std::getenv("TARVOLIN_BENCH_COUNTERS"), false);
  if (counters == nullptr) counters = &unshared;

  // As in Module1: Qt must not read switches from our command line.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);

#ifdef TARVOLIN_SPINNING_PUMP
  SpinningPump pump(*counters);
#else
  CountedPump pump(*counters);
#endif
  platform::ClockRandom random;
  platform::X11SystemSettings systemSettings;
  platform::ProcessEnding ending;
  platform::SignalWatcher signals([](int) { quitRequested = true; });
  Form1 saver(quitRequested, {pump, random, systemSettings, ending});
  saver.load();
  ending.end();
}
