/*
 * Opens a throwaway connection to the bus's Unix socket, sends the start of an authentication
 * exchange and waits for a complete line. The address list is first reduced to a filesystem path
 * or an abstract name, which decides how the socket address is filled. Where no attempt can be
 * made, for want of a usable name or a socket, the result is true; a failed connect, a closed
 * connection or silence up to the deadline gives false.
 */
#include "platform/posix/SessionBus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

// The value of `key` in the first address of the list ("unix:path=/run/
// user/1000/bus,guid=..."), or empty.
std::string valueOf(std::string_view address, std::string_view key) {
  address = address.substr(0, address.find(';'));
  if (!address.starts_with("unix:")) return {};
  std::string_view pairs = address.substr(5);
  while (!pairs.empty()) {
    const std::string_view pair = pairs.substr(0, pairs.find(','));
    // The '=' must follow at once, so "path" does not match a longer key that begins with it.
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=')
      return std::string(pair.substr(key.size() + 1));
    if (pair.size() == pairs.size()) break;
    pairs.remove_prefix(pair.size() + 1);
  }
  return {};
}

}  // namespace

bool sessionBusAnswers(std::string_view address, std::chrono::milliseconds limit) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  socklen_t length = 0;
  if (const std::string path = valueOf(address, "path");
      !path.empty() && path.size() < sizeof where.sun_path) {
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    length = sizeof where;
  } else if (const std::string name = valueOf(address, "abstract");
             !name.empty() && name.size() < sizeof where.sun_path - 1) {
    std::memcpy(where.sun_path + 1, name.data(), name.size());
    // The length stops at the name's last byte: in an abstract name trailing zeros count, and
    // would name another socket.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  } else {
    return true;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A full backlog holds a blocking connect; the send timeout bounds it.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  const timeval bound{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  bool answered = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0) {
    // The nul byte that opens every connection, and a first command: any
    // line back ("OK", "REJECTED") is an answer.
    const std::string hello = std::string(1, '\0') + "AUTH\r\n";
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size())) {
      for (;;) {
        // One deadline covers all the bytes, so a slow trickle cannot extend the wait. Rounding up
        // turns 0.4 ms left into a 1 ms poll, not a zero one.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd reply{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&reply, 1, static_cast<int>(left.count())) != 1) break;
        char byte = 0;
        if (recv(fd, &byte, 1, 0) != 1) break;
        if (byte == '\n') {
          answered = true;
          break;
        }
      }
    }
  }
  close(fd);
  return answered;
}

}  // namespace platform
