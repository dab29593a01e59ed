// The program itself, started as the saver, with the pump swapped: either
// one that spins on processEvents (tarvolin_spinning), to show what the
// sleeping pump saves, or the real sleeping pump behind a counter
// (tarvolin_counted), so steps per second can be read off both the same
// way. Built for the benchmarks only.

#include <QCoreApplication>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "PumpCounters.h"
#include "launcher/Module1.h"
#include "platform/EventPump.h"
#include "platform/Tunables.h"
#include "platform/x11/X11Platform.h"

namespace {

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
  CountedPump(bench::PumpCounters& counters, platform::EventPump& inner)
      : counters_(counters), inner_(inner) {}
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
  platform::EventPump& inner_;
  bool afterStepPause_ = false;
  std::uint64_t stepPauseEnd_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  static bench::PumpCounters unshared;
  bench::PumpCounters* counters = bench::mapPumpCounters(std::getenv("TARVOLIN_BENCH_COUNTERS"), false);
  if (counters == nullptr) counters = &unshared;

  // Always the saver, whatever the benchmark passes.
  static char saverSwitch[] = "/s";
  char* saverArgv[] = {argc > 0 ? argv[0] : nullptr, saverSwitch, nullptr};
  platform::X11Platform platform(2, saverArgv);
  platform.wrapPump([counters](platform::EventPump& own) -> std::unique_ptr<platform::EventPump> {
#ifdef TARVOLIN_SPINNING_PUMP
    (void)own;
    return std::make_unique<SpinningPump>(*counters);
#else
    return std::make_unique<CountedPump>(*counters, own);
#endif
  });
  Module1::Main(platform);
}
