#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sstream>

#include "Failure.h"
#include "Files.h"

namespace support {

XServer::Setup XServer::usual(const std::filesystem::path& log, int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  return {{"-noreset", "-nolisten", "tcp", "-screen", "0", screen}, log};
}

XServer::XServer(const Setup& setup) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2: " + std::string(std::strerror(errno)));
  Process::Setup start;
  start.argv = {TARVOLIN_SUPPORT_XVFB, "-displayfd", "3"};
  start.argv.insert(start.argv.end(), setup.switches.begin(), setup.switches.end());
  start.env = {{"PATH", "/usr/bin:/bin"}};
  start.stdoutPath = setup.log;
  start.stderrPath = setup.log;
  start.passedFd = fds[1];
  try {
    process_ = std::make_unique<Process>(start);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);

  // Xvfb writes the number and a newline once it accepts connections. Its
  // end is seen both ways: its pidfd, and the pipe, which only it holds.
  const auto deadline = Clock::now() + XVFB_START_TIMEOUT;
  bool told = false, ended = false;
  while (!told && !ended) {
    pollfd watch[2] = {{fds[0], POLLIN, 0}, {process_->pidfd(), POLLIN, 0}};
    const int ready = poll(watch, 2, millisLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // What is in the pipe is read first, even from a server going down.
    if (watch[0].revents != 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1)
        ended = true;
      else if (c == '\n')
        told = true;
      else
        number_ += c;
    } else {
      ended = true;
    }
  }
  close(fds[0]);
  if (!told || number_.empty()) {
    std::ostringstream problem;
    problem << "Xvfb gave no display number";
    // A server that closed the pipe is on its way out: its status says why.
    if (!ended)
      problem << " in " << XVFB_START_TIMEOUT.count() << " ms";
    else if (const auto status = process_->waitExit(XVFB_STOP_GRACE))
      problem << " and ended with " << *status;
    problem << "; its log " << setup.log.string() << ": " << readFile(setup.log);
    process_->kill();
    fail(problem.str());
  }
  display_ = ":" + number_;
}

XServer::~XServer() {
  process_->stop(SIGTERM, XVFB_STOP_GRACE);
  releaseNumber();
}

void XServer::killKeepingItsNumber() {
  process_->kill();
  const int held = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (held < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + number_;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(held, reinterpret_cast<const sockaddr*>(&address), length) == 0)
    heldAddress_ = held;
  else
    close(held);
}

void XServer::releaseNumber() {
  if (heldAddress_ >= 0) close(heldAddress_);
  heldAddress_ = -1;
}

void XServer::killOutright() {
  process_->kill();
  // A server that picks its own number takes no lock, and one killed
  // outright leaves its socket file, which keeps every later server off
  // the number. A lock naming another process means the number has been
  // taken over since (a server started on it by number locks first); then
  // the socket is no longer ours to clear.
  const std::filesystem::path lock = "/tmp/.X" + number_ + "-lock";
  std::istringstream owner(readFile(lock));
  pid_t pid = 0;
  const bool lockedByOther = owner >> pid && pid != process_->pid();
  if (lockedByOther) {
    releaseNumber();
    return;
  }
  std::error_code ignored;
  std::filesystem::remove("/tmp/.X11-unix/X" + number_, ignored);
  std::filesystem::remove(lock, ignored);
  releaseNumber();
}

}  // namespace support
