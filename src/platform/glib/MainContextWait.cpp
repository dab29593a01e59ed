/*
 * Waits with ppoll on what GLib's default context would wait on, and tells the caller whether the
 * deadline came or the context needs a turn. waitUntil() prepares and queries the context once,
 * releases it, then polls a copy of its descriptors until the deadline or the context's timeout,
 * whichever is nearer. Input on the quiet descriptor alone goes to the serve callback, which may
 * let the wait go on.
 */
#include "platform/glib/MainContextWait.h"

#include <glib.h>

#include <cerrno>
#include <cstddef>
#include <ctime>

namespace platform {
namespace {

static_assert(sizeof(GPollFD) == sizeof(pollfd), "GLib polls with the system's pollfd on Unix");

// What is left of the wait, clipped to the context's nearest timeout.
timespec remainingWait(MainContextWait::Clock::duration left, gint contextTimeoutMs, bool& contextFirst) {
  using namespace std::chrono;
  // A negative timeout means the context has no timer. With 30 ms left and a timeout of 12, the
  // wait is 12 ms and contextFirst is true; on a tie the deadline wins.
  contextFirst = contextTimeoutMs >= 0 && milliseconds(contextTimeoutMs) < left;
  const auto wait = contextFirst ? duration_cast<nanoseconds>(milliseconds(contextTimeoutMs))
                                 : duration_cast<nanoseconds>(left);
  const auto whole = duration_cast<seconds>(wait);
  return timespec{static_cast<std::time_t>(whole.count()), static_cast<long>((wait - whole).count())};
}

}  // namespace

struct MainContextWait::Queried {
  std::vector<GPollFD> fds;
};

MainContextWait::MainContextWait() : queried_(std::make_unique<Queried>()) {}
MainContextWait::~MainContextWait() = default;

bool MainContextWait::usable() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return false;
  g_main_context_release(context);
  return true;
}

void MainContextWait::serveQuietly(int fd, std::function<bool()> serve) {
  quietFd_ = fd;
  serveQuietly_ = std::move(serve);
}

MainContextWait::Woken MainContextWait::waitUntil(Clock::time_point deadline) {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return Woken::ForTheContext;
  gint priority = 0;
  const bool readyAlready = g_main_context_prepare(context, &priority) != FALSE;
  gint timeoutMs = -1;
  std::vector<GPollFD>& fds = queried_->fds;
  gint wanted = 0;
  for (;;) {
    // The query returns how many descriptors there are, so the array grows until they fit. It
    // never shrinks, so only the first `wanted` entries count.
    wanted = g_main_context_query(context, priority, &timeoutMs, fds.data(), static_cast<gint>(fds.size()));
    if (static_cast<std::size_t>(wanted) <= fds.size()) break;
    fds.resize(static_cast<std::size_t>(wanted));
  }
  g_main_context_release(context);
  if (readyAlready || timeoutMs == 0) return Woken::ForTheContext;
  const Clock::time_point queriedAt = Clock::now();

  polled_.resize(static_cast<std::size_t>(wanted));
  for (;;) {
    for (std::size_t i = 0; i < polled_.size(); ++i)
      polled_[i] = pollfd{fds[i].fd, static_cast<short>(fds[i].events), 0};
    const Clock::time_point now = Clock::now();
    const Clock::duration left = deadline - now;
    if (left <= Clock::duration::zero()) return Woken::AtDeadline;
    // What is left of the context's own timeout, since it was asked.
    gint contextLeftMs = -1;
    if (timeoutMs > 0) {
      // Rounded up so the wait is not set past the context's timer: 4.2 ms gone counts as 5, and a
      // timeout of 12 leaves 7.
      const auto elapsed = std::chrono::ceil<std::chrono::milliseconds>(now - queriedAt).count();
      if (elapsed >= timeoutMs) return Woken::ForTheContext;
      contextLeftMs = timeoutMs - static_cast<gint>(elapsed);
    }
    bool contextFirst = false;
    const timespec wait = remainingWait(left, contextLeftMs, contextFirst);
    const int ready = ppoll(polled_.data(), polled_.size(), &wait, nullptr);
    // Served without the context, which was not touched: the same
    // descriptors and timeout still hold.
    if (ready == 1 && onlyQuietReady() && serveQuietly_()) continue;
    if (ready > 0 || (ready < 0 && errno == EINTR) || contextFirst) return Woken::ForTheContext;
    // Nothing was ready: normally the deadline has passed, but after an early return or a poll
    // error the context gets a look.
    return Clock::now() >= deadline ? Woken::AtDeadline : Woken::ForTheContext;
  }
}

bool MainContextWait::onlyQuietReady() const {
  if (quietFd_ < 0 || !serveQuietly_) return false;
  // A hang-up or error on the quiet descriptor, or any event on another one, is left to the
  // context.
  for (const pollfd& polled : polled_)
    if (polled.revents != 0 && (polled.fd != quietFd_ || polled.revents != POLLIN)) return false;
  return true;
}

}  // namespace platform
