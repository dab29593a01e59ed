#include "platform/posix/SignalPipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {
namespace {

constexpr int WATCHED_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
// The write end, for the handler, which can reach nothing else.
volatile sig_atomic_t signalWriteEnd = -1;

extern "C" void forwardSignal(int signal) {
  // No pipe yet: nothing has been changed that would need putting back, so
  // the request to stop is carried out at once.
  if (signalWriteEnd < 0) _exit(0);
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(signalWriteEnd, &byte, 1);
  errno = savedErrno;
}

void catchWatchedSignals() {
  struct sigaction action {};
  action.sa_handler = forwardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int watched : WATCHED_SIGNALS) sigaction(watched, &action, nullptr);
}

}  // namespace

void endAtOnceOnStopSignals() {
  catchWatchedSignals();
}

void ignoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

SignalPipe::SignalPipe() {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
    error_ = errno;
    fds_[0] = fds_[1] = -1;
    return;
  }
  signalWriteEnd = fds_[1];
  catchWatchedSignals();
}

SignalPipe::~SignalPipe() {
  if (fds_[0] < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int watched : WATCHED_SIGNALS) sigaction(watched, &action, nullptr);
  signalWriteEnd = -1;
  close(fds_[0]);
  close(fds_[1]);
}

int SignalPipe::takeSignal() {
  unsigned char byte = 0;
  // The read end does not block, so an empty pair makes read() fail and gives 0.
  if (fds_[0] < 0 || read(fds_[0], &byte, 1) != 1) return 0;
  return byte;
}

}  // namespace platform
