#include "platform/x11/DisplaySockets.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

DisplaySockets localDisplaySockets(const char* display) {
  DisplaySockets sockets;
  char* host = nullptr;
  int number = 0;
  if (display == nullptr || xcb_parse_display(display, &host, &number, nullptr) == 0) return sockets;
  const bool local = host == nullptr || *host == '\0' || std::strcmp(host, "unix") == 0;
  std::free(host);
  if (!local) return sockets;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {
    sockaddr_un& address = sockets.addresses[sockets.count];
    address.sun_family = AF_UNIX;
    const std::size_t start = abstract ? 1 : 0;
    std::memcpy(address.sun_path + start, path.c_str(), path.size());
    sockets.lengths[sockets.count] =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size() + (abstract ? 0 : 1));
    ++sockets.count;
  }
  return sockets;
}

bool nothingListens(const DisplaySockets& sockets) {
  if (sockets.count == 0) return false;
  for (int i = 0; i < sockets.count; ++i) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    const int connected =
        connect(probe, reinterpret_cast<const sockaddr*>(&sockets.addresses[i]), sockets.lengths[i]);
    const int error = errno;
    close(probe);
    if (connected == 0 || (error != ECONNREFUSED && error != ENOENT)) return false;
  }
  return true;
}

bool localDisplayAnswers(const DisplaySockets& sockets, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int i = 0; i < sockets.count; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    // A full backlog holds a blocking connect; the send timeout bounds it.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    const timeval bound{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sockets.addresses[i]), sockets.lengths[i]) != 0) {
      const int error = errno;
      close(fd);
      if (error == EAGAIN || error == EINPROGRESS) return false;
      continue;
    }
    // The connection setup of the core protocol, with no authorization:
    // any server answers it in full, if only to refuse. The answer is an
    // 8-byte head whose last two bytes count the 4-byte words that follow;
    // one that stops short would hold xcb as a silent one does.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool answered = false;
    const ssize_t sent = send(fd, setup, sizeof setup, MSG_NOSIGNAL);
    // A server that went away between taking the connection and reading
    // from it has hung up too; only a send that timed out is a silent one.
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) answered = true;
    if (sent == static_cast<ssize_t>(sizeof setup)) {
      unsigned char head[8] = {};
      std::size_t got = 0, wanted = sizeof head;
      for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd reply{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&reply, 1, static_cast<int>(left.count())) != 1) break;
        unsigned char buffer[4096];
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, wanted - got), 0);
        // A server that hangs up has answered: xcb fails at once there.
        if (n <= 0) {
          answered = true;
          break;
        }
        for (ssize_t k = 0; k < n && got + static_cast<std::size_t>(k) < sizeof head; ++k)
          head[got + static_cast<std::size_t>(k)] = buffer[k];
        got += static_cast<std::size_t>(n);
        if (got == sizeof head) wanted = sizeof head + 4 * (std::size_t(head[6]) | std::size_t(head[7]) << 8);
        if (got >= sizeof head && got == wanted) {
          answered = true;
          break;
        }
      }
    }
    close(fd);
    return answered;
  }
  return true;
}

}  // namespace platform
