#include "platform/x11/PowerSavingPump.h"

#include <algorithm>
#include <limits>

#include "platform/Tunables.h"

namespace platform {
namespace {

// Pumps that last until `then`, at least a millisecond's worth, so a wait
// that is due at once still sleeps rather than spins.
int pumpsUntil(DisplayPowerWatch::Clock::time_point now, DisplayPowerWatch::Clock::time_point then) {
  const auto left = std::max<DisplayPowerWatch::Clock::duration>(then - now, std::chrono::milliseconds(1));
  const auto pumps = (left + tunables::PUMP_DURATION - std::chrono::nanoseconds(1)) / tunables::PUMP_DURATION;
  return static_cast<int>(std::min<decltype(pumps)>(pumps, std::numeric_limits<int>::max()));
}

}  // namespace

PowerSavingPump::PowerSavingPump(EventPump& inner, DisplayPowerWatch& watch,
                                 std::function<DisplayPowerWatch::Clock::time_point()> now)
    : inner_(inner), watch_(watch), now_(std::move(now)) {}

void PowerSavingPump::pump(int pumps, const bool& quit) {
  static const bool never = false;
  pumpOrCut(pumps, quit, never);
}

void PowerSavingPump::pumpOrCut(int pumps, const bool& quit, const bool& cut) {
  watch_.follow();
  while (watch_.dark() && !quit && !cut) {
    inner_.pumpOrCut(pumpsUntil(now_(), watch_.nextCheck()), quit, cut);
    watch_.follow();
  }
  if (!quit && !cut) inner_.pumpOrCut(pumps, quit, cut);
}

}  // namespace platform
