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

  // -1 if the pair could not be made; no handler is installed then.
  int readEnd() const { return fds_[0]; }

  // The next signal that came, or 0 when none is waiting.
  int takeSignal();

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace platform
