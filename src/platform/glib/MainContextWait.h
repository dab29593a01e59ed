#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Sleeps on what the thread's default GLib main context would poll, without
// dispatching anything: the descriptors of its sources, its wake-up (which
// a post from another thread pokes, Qt's X reader among them) and the
// timeout of its nearest timer. Qt's dispatcher on Linux runs on that
// context, so a pause can sleep here until its deadline and hand over to
// Qt only when Qt has something to do; a wait through Qt costs a timer of
// its own and a full round of its sources every time.
class MainContextWait {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Woken { AtDeadline, ForTheContext };

  // Whether this thread can wait here: it must be able to own the context,
  // which a thread running another loop on it already does.
  static bool usable();

  // Until `deadline`, or until the context has something ready: a source
  // that is ready already, a descriptor, or one of its timers falling due.
  Woken waitUntil(Clock::time_point deadline);

  // A descriptor of the context's whose input can mostly be taken without
  // it. When it alone wakes the wait, `serve` reads it; if that was all
  // there was to do (it returns true), the wait goes on without a round of
  // the context. A display connection that answers every frame with an
  // event the loop has nothing to do with saves that round each frame.
  void serveQuietly(int fd, std::function<bool()> serve);

  MainContextWait();
  ~MainContextWait();
  MainContextWait(const MainContextWait&) = delete;
  MainContextWait& operator=(const MainContextWait&) = delete;

 private:
  bool onlyQuietReady() const;

  // Both kept from one wait to the next, so a pause allocates nothing.
  struct Queried;
  std::unique_ptr<Queried> queried_;
  std::vector<pollfd> polled_;
  int quietFd_ = -1;
  std::function<bool()> serveQuietly_;
};

}  // namespace platform
