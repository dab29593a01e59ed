/*
 * Carries signals to the event loop through a socket pair. The signal handler writes the signal's
 * number as one byte; the notifier at the other end reads it, calls onSignal_ and then
 * handlerRan(), so a pause ends if the callback set its quit flag.
 */
#include "platform/SignalWatcher.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "platform/EventPump.h"

namespace platform {
namespace {

constexpr int WATCHED_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

extern "C" void forwardSignal(int signal) {
  // write() may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  // Nonblocking, so a full buffer cannot stall the signal handler and the read loop ends once
  // drained.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char byte = 0;
    while (read(signalPipe[0], &byte, 1) == 1) {
      onSignal_(byte);
      handlerRan();
    }
  });
  struct sigaction action {};
  action.sa_handler = forwardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int watched : WATCHED_SIGNALS) sigaction(watched, &action, nullptr);
}

SignalWatcher::~SignalWatcher() {
  // The default actions come back before the pair is closed, so later signals no longer go to
  // forwardSignal.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int watched : WATCHED_SIGNALS) sigaction(watched, &action, nullptr);
  notifier_.reset();
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace platform
