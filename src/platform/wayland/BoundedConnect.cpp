/*
 * Opens a Wayland connection and makes a round trip on it, each held to an absolute deadline. The
 * connect is bounded by a send timeout on a socket made here, lifted before libwayland takes the
 * socket over; the round trip replaces libwayland's blocking wait with its prepare, flush, poll
 * and read steps. A failed connect leaves its reason as text, a failed round trip only whether
 * time ran out.
 */
#include "platform/wayland/BoundedConnect.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/wayland/WaylandSocket.h"

namespace platform {
namespace {

// Rounded up, so 0.4 ms left polls for 1 ms rather than spinning on 0; a deadline gone by gives 0,
// as poll() takes a negative timeout for no limit.
int millisecondsUntil(WaylandDeadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

timeval timeUntil(WaylandDeadline deadline) {
  const auto left =
      std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  // A zero timeout would mean none at all.
  return {static_cast<time_t>(micros / 1000000),
          static_cast<suseconds_t>(std::max<long long>(1, micros % 1000000))};
}

// `data` is roundtripBy's local `done`, so the display must not be dispatched again once that call
// has given up.
void doneCallback(void* data, wl_callback* callback, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}
const wl_callback_listener doneListener{doneCallback};

}  // namespace

wl_display* connectWaylandBy(WaylandDeadline deadline, std::string& problem) {
  // A socket handed down by whoever started us is already connected.
  if (const char* handed = std::getenv("WAYLAND_SOCKET"); handed != nullptr && *handed != '\0') {
    // libwayland reads WAYLAND_SOCKET itself; with no connect() to wait for, the deadline plays no
    // part here.
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
      problem = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
    return display;
  }
  const std::string path = waylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, since the copy below needs a byte for the
  // terminating null.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    problem = path.empty() ? "cannot connect to the Wayland compositor: XDG_RUNTIME_DIR is not set"
                           : "cannot connect to the Wayland compositor: its socket's path is too long";
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    problem = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
    return nullptr;
  }
  // Linux bounds a blocking connect to a full backlog by the send timeout.
  const timeval bound = timeUntil(deadline);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    close(fd);
    problem = error == EAGAIN || error == EINPROGRESS || error == ETIMEDOUT
                  ? "the Wayland compositor did not take the connection in time"
                  : std::string("cannot connect to the Wayland compositor: ") + std::strerror(error);
    return nullptr;
  }
  // The timeout stays with the socket, so left in place it would bound libwayland's later sends
  // too.
  const timeval none{};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  // On success the display owns `fd` and closes it when disconnected.
  wl_display* display = wl_display_connect_to_fd(fd);
  if (display == nullptr) {
    problem = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
    close(fd);
  }
  return display;
}

bool roundtripBy(wl_display* display, WaylandDeadline deadline, bool& timedOut) {
  timedOut = false;
  bool done = false;
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &doneListener, &done);
  while (!done) {
    // Preparing fails while events are queued, so they are dispatched first; that may already set
    // `done`.
    while (wl_display_prepare_read(display) != 0)
      if (wl_display_dispatch_pending(display) < 0) return false;
    // Polling now could wait for an event that never comes; every prepared read must be either
    // cancelled or read.
    if (done) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return false;
    }
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    // The time left is worked out anew each pass, so neither signals nor partial messages stretch
    // the deadline.
    const int ready = poll(&connection, 1, millisecondsUntil(deadline));
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      // The callback stays the display's: it goes with the connection.
      timedOut = ready == 0;
      return false;
    }
    if (wl_display_read_events(display) < 0) return false;
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  return true;
}

}  // namespace platform
