#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Whether the compositor shows the playing surface at all, from its frame
// callbacks. Now and then a commit asks for one, and the compositor answers
// as it next shows the surface; an output powered off, a locked session or
// a hidden surface shows nothing, and the answer waits until it does. One
// is asked for a beat at most, not one a step: each answer wakes the saver.
class FrameHeartbeat {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FrameHeartbeat(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // Whether the commit being made should ask: none is waiting for its
  // answer, and the last answer came a beat ago.
  bool due() const;
  void asked();
  void answered();
  // The surface that asked went before the answer came: there is nothing
  // to wait for.
  void forgotten();
  // Asked long enough ago, without an answer, that the compositor shows
  // nothing of the surface.
  bool unseen() const;
  // Raised as the wait for an answer ends, so a pause that sleeps while
  // unseen can wake for it; lowered at the next ask.
  const bool& waitOver() const { return waitOver_; }

 private:
  std::function<Clock::time_point()> now_;
  bool waiting_ = false;
  bool waitOver_ = false;
  Clock::time_point askedAt_{};
  Clock::time_point answeredAt_ = Clock::time_point::min();
};

}  // namespace platform
