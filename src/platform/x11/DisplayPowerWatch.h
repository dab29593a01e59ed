#pragma once

#include <chrono>
#include <functional>

#include "platform/x11/DisplayPower.h"

namespace platform {

// While the saver runs, the X server's idle timer is suspended, and with it
// the timer that powers the display down. This follows the user's DPMS
// settings in its place: each level is forced when the user's idle time
// reaches its timeout, counted from their last input, as the server would.
// The saver only ever forces levels; it changes no setting, so nothing of
// this needs putting back.
class DisplayPowerWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DisplayPowerWatch(DpmsServer& server, std::function<Clock::time_point()> now = Clock::now);

  // Notes the user's idle time and whether the display can sleep at all.
  // Called before anything resets the idle time.
  void takeOver();
  // Does what has come due: at each check, reads the settings again (the
  // user may change them while the saver runs), forces a level whose time
  // has come and sees whether the display is dark. Nothing between checks.
  void follow();
  // Whether the display was in standby, suspend or off at the last check.
  bool dark() const { return dark_; }
  // When follow() next has something to do; max() when never.
  Clock::time_point nextCheck() const { return nextCheck_; }

 private:
  void check(Clock::time_point now);

  DpmsServer& server_;
  std::function<Clock::time_point()> now_;
  Clock::time_point openedAt_{};
  std::chrono::milliseconds idleAtOpening_{0};
  // The deepest level forced so far: each is forced once, so a level that
  // another client forces afterwards stays theirs.
  PowerLevel forced_ = PowerLevel::On;
  bool dark_ = false;
  Clock::time_point nextCheck_ = Clock::time_point::max();
};

}  // namespace platform
