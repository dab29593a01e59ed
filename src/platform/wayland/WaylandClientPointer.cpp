#include <wayland-client.h>

#include <QTimer>

#include "platform/Tunables.h"
#include "platform/wayland/PointerNudge.h"
#include "platform/wayland/WaylandClient.h"

// WaylandClient's pointer image over our surfaces, and the nudge where the
// pointer does not come to them by itself.

namespace platform {

void WaylandClient::hidePointer(bool hidden) {
  pointerHidden_ = hidden;
  applyCursor();
  flush();
}

void WaylandClient::applyCursor() {
  // A surface may set the pointer's image only while the pointer is over
  // it, with the serial of that enter; no surface at all hides it. Shown
  // again, it takes the compositor's own image as it leaves us.
  if (pointer_ == nullptr || !pointerHidden_ || !inputRules_.pointerOnOurs()) return;
  wl_pointer_set_cursor(pointer_, inputRules_.enterSerial(), nullptr, 0, 0);
}

void WaylandClient::expectPointer() {
  if (pointer_ == nullptr || wmBase_ == nullptr || inputRules_.pointerOnOurs()) return;
  if (!pointerGrace_) {
    pointerGrace_ = std::make_unique<QTimer>();
    pointerGrace_->setSingleShot(true);
    QObject::connect(pointerGrace_.get(), &QTimer::timeout, [this] { nudgeIfNoPointer(); });
  }
  if (!pointerGrace_->isActive() && !nudge_) pointerGrace_->start(tunables::WAYLAND_POINTER_ENTER_GRACE);
}

void WaylandClient::nudgeIfNoPointer() {
  if (broken_ || nudge_ || inputRules_.pointerOnOurs()) return;
  // A window made while no output is left aborts sway 1.10 ("Expected to
  // find a workspace"). What it last said of its outputs is heard first,
  // so that only an output going at this very moment can still meet it.
  if (!roundtrip() || inputRules_.pointerOnOurs() || !anyOutputStays()) return;
  nudge_ = std::make_unique<PointerNudge>(*this);
  // The pointer may be nowhere near us, or there may be none to move: the
  // window goes all the same.
  if (!nudgeLimit_) {
    nudgeLimit_ = std::make_unique<QTimer>();
    nudgeLimit_->setSingleShot(true);
    QObject::connect(nudgeLimit_.get(), &QTimer::timeout, [this] { nudge_.reset(); });
  }
  nudgeLimit_->start(tunables::WAYLAND_POINTER_NUDGE_LIMIT);
}

void WaylandClient::pointerArrived() {
  if (pointerGrace_) pointerGrace_->stop();
  if (nudgeLimit_) nudgeLimit_->stop();
  nudge_.reset();
}

}  // namespace platform
