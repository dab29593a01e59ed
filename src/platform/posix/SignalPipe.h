#pragma once

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP into bytes on a socket pair. The signal
// handler only writes the byte; whoever watches readEnd() reads them later,
// where anything may be called. One pipe at a time: the handler finds it
// through the process's signal table, which has room for no more.
class SignalPipe final {
 public:
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // -1 if the pair could not be made; no handler is installed then, and
  // error() says why.
  int readEnd() const { return fds_[0]; }
  int error() const { return error_; }

  // The next signal that came, or 0 when none is waiting.
  int takeSignal();

 private:
  int fds_[2] = {-1, -1};
  int error_ = 0;
};

// From the program's first instruction on, until a SignalPipe takes them
// over: SIGTERM, SIGINT and SIGHUP end the program at once with status 0.
// Before the saver's pipe is in, nothing has changed on the desktop, so
// there is nothing to put back, and the saver marks nothing before it.
// A write to a connection whose other end has gone (the X server, the
// compositor) then fails with EPIPE, which its caller handles, instead of
// killing the program by SIGPIPE before it has said why or put anything
// back.
void ignoreBrokenPipes();

void endAtOnceOnStopSignals();

}  // namespace platform
