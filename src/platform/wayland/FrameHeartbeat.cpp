/*
 * Keeps one question open at a time and times it by the injected clock.
 */
#include "platform/wayland/FrameHeartbeat.h"

#include "platform/Tunables.h"

namespace platform {

bool FrameHeartbeat::due() const {
  if (waiting_) return false;
  // The sentinel is tested first: subtracting time_point::min() would overflow.
  return answeredAt_ == Clock::time_point::min() || now_() - answeredAt_ >= tunables::WAYLAND_FRAME_HEARTBEAT;
}

void FrameHeartbeat::asked() {
  waiting_ = true;
  waitOver_ = false;
  askedAt_ = now_();
}

void FrameHeartbeat::answered() {
  waiting_ = false;
  waitOver_ = true;
  answeredAt_ = now_();
}

void FrameHeartbeat::forgotten() {
  // `answeredAt_` stays, so a new ask needn't wait another beat.
  waiting_ = false;
  waitOver_ = true;
}

bool FrameHeartbeat::unseen() const {
  return waiting_ && now_() - askedAt_ >= tunables::WAYLAND_UNSEEN_AFTER;
}

}  // namespace platform
