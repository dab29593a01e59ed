#include "platform/x11/DisplayPowerWatch.h"

#include <algorithm>
#include <optional>

#include "platform/Tunables.h"

namespace platform {

DisplayPowerWatch::DisplayPowerWatch(DpmsServer& server, std::function<Clock::time_point()> now)
    : server_(server), now_(std::move(now)) {}

void DisplayPowerWatch::takeOver() {
  // Without DPMS now there is none later: the extension does not come and go.
  if (!server_.state()) return;
  openedAt_ = now_();
  idleAtOpening_ = server_.idleTime().value_or(std::chrono::milliseconds(0));
  // The first look comes at the first pause, once the opening is done: its
  // reset of the server's saver also powers the display back on.
  nextCheck_ = openedAt_;
}

void DisplayPowerWatch::follow() {
  if (nextCheck_ == Clock::time_point::max()) return;
  const Clock::time_point now = now_();
  if (now >= nextCheck_) check(now);
}

void DisplayPowerWatch::check(Clock::time_point now) {
  const std::optional<DpmsState> state = server_.state();
  if (!state) {
    dark_ = false;
    nextCheck_ = Clock::time_point::max();
    return;
  }
  const auto idle = idleAtOpening_ + std::chrono::duration_cast<std::chrono::milliseconds>(now - openedAt_);
  PowerLevel level = state->level;
  if (const PowerLevel due = levelDueAt(*state, idle); due > forced_) {
    server_.forceLevel(due);
    forced_ = due;
    level = due;
  }
  dark_ = level != PowerLevel::On;
  nextCheck_ = now + tunables::DISPLAY_POWER_CHECK_INTERVAL;
  if (const std::optional<PowerStep> next = nextPowerStep(*state, forced_))
    nextCheck_ = std::min(nextCheck_, openedAt_ + (next->dueAtIdle - idleAtOpening_));
}

}  // namespace platform
