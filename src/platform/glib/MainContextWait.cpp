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

MainContextWait::Woken MainContextWait::waitUntil(Clock::time_point deadline) {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return Woken::ForTheContext;
  gint priority = 0;
  const bool readyAlready = g_main_context_prepare(context, &priority) != FALSE;
  gint timeoutMs = -1;
  std::vector<GPollFD>& fds = queried_->fds;
  gint wanted = 0;
  for (;;) {
    wanted = g_main_context_query(context, priority, &timeoutMs, fds.data(), static_cast<gint>(fds.size()));
    if (static_cast<std::size_t>(wanted) <= fds.size()) break;
    fds.resize(static_cast<std::size_t>(wanted));
  }
  g_main_context_release(context);
  if (readyAlready || timeoutMs == 0) return Woken::ForTheContext;

  polled_.resize(static_cast<std::size_t>(wanted));
  for (std::size_t i = 0; i < polled_.size(); ++i)
    polled_[i] = pollfd{fds[i].fd, static_cast<short>(fds[i].events), 0};

  const Clock::duration left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return Woken::AtDeadline;
  bool contextFirst = false;
  const timespec wait = remainingWait(left, timeoutMs, contextFirst);
  const int ready = ppoll(polled_.data(), polled_.size(), &wait, nullptr);
  if (ready > 0 || (ready < 0 && errno == EINTR) || contextFirst) return Woken::ForTheContext;
  return Clock::now() >= deadline ? Woken::AtDeadline : Woken::ForTheContext;
}

}  // namespace platform
