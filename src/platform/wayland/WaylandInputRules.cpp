#include "platform/wayland/WaylandInputRules.h"

#include <utility>

namespace platform {

using Yield = WaylandInputRules::Yield;

Yield WaylandInputRules::take(const Event& event) {
  return std::visit([this](const auto& which) { return on(which); }, event);
}

Yield WaylandInputRules::on(const PointerEnter& event) {
  pointerFocus_ = event.surface;
  pointerOurs_ = event.ours;
  enterSerial_ = event.serial;
  if (!event.ours) return {};
  // Where the pointer first comes in is exact, and is the first place the
  // saver hears of it: a single move away from it is a move. So is where
  // it comes back to the surface it left, as after a screen lock: it moved
  // to come back. An enter elsewhere is not: the pointer crossed from
  // another surface of ours, or the compositor put it there as an output
  // went. Nor is where the compositor puts it as an output takes a new
  // mode or scale: it keeps the pointer on the output, which may have
  // shrunk from under it.
  const bool first = !std::exchange(positionHeard_, true);
  if (!first && (event.surface != pointerLeft_ || outputsChanging_)) return {};
  return {Yield::Kind::Move, event.surface, event.x, event.y};
}

Yield WaylandInputRules::on(const PointerLeave& event) {
  if (pointerFocus_ == event.surface) {
    pointerFocus_ = 0;
    pointerOurs_ = false;
  }
  pointerLeft_ = event.ours ? event.surface : 0;
  return {};
}

Yield WaylandInputRules::on(const PointerMotion& event) {
  if (outputsChanging_ || !pointerOurs_) return {};
  positionHeard_ = true;
  return {Yield::Kind::Move, pointerFocus_, event.x, event.y};
}

Yield WaylandInputRules::on(const ButtonPress&) {
  if (!pointerOurs_) return {};
  return {Yield::Kind::Click, pointerFocus_};
}

Yield WaylandInputRules::on(const PointerGone&) {
  pointerFocus_ = 0;
  pointerOurs_ = false;
  return {};
}

Yield WaylandInputRules::on(const KeyboardEnter& event) {
  keyboardFocus_ = event.surface;
  keyboardOurs_ = event.ours;
  return {};
}

Yield WaylandInputRules::on(const KeyboardLeave& event) {
  if (keyboardFocus_ == event.surface) {
    keyboardFocus_ = 0;
    keyboardOurs_ = false;
  }
  // Where the compositor holds its shortcuts off for us, no key of its own
  // takes the keyboard: a screen locker (ext-session-lock) does, and the
  // saver sleeps under the lock rather than end.
  if (!event.ours || event.shortcutsHeldOff) return {};
  // The keyboard may only be passing to another surface of ours, whose
  // enter comes in the same burst of events: look once they are handled.
  keyboardLeft_ = event.surface;
  return {};
}

Yield WaylandInputRules::on(const KeyPress&) {
  if (!keyboardOurs_) return {};
  return {Yield::Kind::Key, keyboardFocus_};
}

Yield WaylandInputRules::on(const KeyboardGone&) {
  keyboardFocus_ = 0;
  keyboardOurs_ = false;
  return {};
}

Yield WaylandInputRules::on(const BurstEnd&) {
  const Surface left = std::exchange(keyboardLeft_, 0);
  if (left == 0 || keyboardOurs_) return {};
  // Nothing of ours has the keyboard: the compositor took it for itself,
  // for a key it keeps (GNOME's Super opens the overview). That was a key,
  // which ends the saver.
  return {Yield::Kind::Key, left};
}

Yield WaylandInputRules::on(const OutputsChanging&) {
  outputsChanging_ = true;
  return {};
}

Yield WaylandInputRules::on(const OutputsDone&) {
  outputsChanging_ = false;
  return {};
}

Yield WaylandInputRules::on(const SurfaceGone& event) {
  if (pointerFocus_ == event.surface) {
    pointerFocus_ = 0;
    pointerOurs_ = false;
  }
  if (pointerLeft_ == event.surface) pointerLeft_ = 0;
  if (keyboardFocus_ == event.surface) {
    keyboardFocus_ = 0;
    keyboardOurs_ = false;
  }
  if (keyboardLeft_ == event.surface) keyboardLeft_ = 0;
  return {};
}

}  // namespace platform
