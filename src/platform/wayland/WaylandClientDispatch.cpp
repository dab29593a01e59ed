#include <wayland-client.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/wayland/WaylandClient.h"

// WaylandClient's connection at work: its events read and dispatched from
// Qt's loop or on demand, its requests flushed, and its failure told once.

namespace platform {

void WaylandClient::serveOnQtLoop(std::function<void(const std::string&)> lost) {
  lost_ = std::move(lost);
  if (notifier_) return;
  notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatchReadable(); });
  // Whatever a handler queued, and events that a round trip read but did
  // not dispatch, are seen to before the thread sleeps.
  flushOnSleep_ = beforeSleep_->add(BeforeSleep::Stage::Flush, [this] {
    if (broken_) return;
    if (wl_display_dispatch_pending(display_) < 0) return breakOff();
    flush();
  });
}

void WaylandClient::dispatchReadable() {
  if (broken_) return;
  // The socket is readable, so this reads without blocking.
  if (wl_display_dispatch(display_) < 0) breakOff();
}

bool WaylandClient::takeQuietly() {
  if (broken_) return false;
  // Events read already and not yet dispatched are the loop's.
  if (wl_display_prepare_read(display_) != 0) return false;
  if (wl_display_read_events(display_) < 0) {
    breakOff();
    return false;
  }
  const unsigned long releasesBefore = releases_;
  const int dispatched = wl_display_dispatch_pending(display_);
  if (dispatched < 0) {
    breakOff();
    return false;
  }
  // A buffer coming back may have let a held step go out.
  flush();
  return !broken_ && static_cast<unsigned long>(dispatched) == releases_ - releasesBefore;
}

int WaylandClient::fd() const {
  return wl_display_get_fd(display_);
}

void WaylandClient::flush() {
  if (broken_) return;
  // A full socket (EAGAIN) drains as the compositor reads; the rest goes
  // out at the next flush.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) breakOff();
}

bool WaylandClient::roundtrip() {
  if (broken_) return false;
  if (wl_display_roundtrip(display_) < 0) {
    breakOff();
    return false;
  }
  return true;
}

std::string WaylandClient::failure() const {
  const int error = wl_display_get_error(display_);
  if (error == 0) return {};
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    return "protocol error " + std::to_string(code) + " on " +
           (interface != nullptr ? interface->name : "?") + "@" + std::to_string(id);
  }
  return std::strerror(error);
}

void WaylandClient::breakOff() {
  if (broken_) return;
  broken_ = true;
  if (notifier_) notifier_->setEnabled(false);
  if (lost_) lost_(failure());
}

}  // namespace platform
