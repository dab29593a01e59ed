#include "platform/posix/InstanceLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/Tunables.h"

namespace platform {
namespace {

enum class Claim { Taken, HeldByUs, HeldByOther };

socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Who holds a name we could not bind: a copy of ours if the listener's uid is
// our own.
bool heldBySameUser(const sockaddr_un& address, socklen_t length) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool same = false;
  // A copy that has bound the name but not yet called listen() refuses for
  // a moment; a squatter that never listens refuses for good.
  bool connected = false;
  for (int attempt = 0; attempt < tunables::INSTANCE_CONNECT_TRIES; ++attempt) {
    connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (connected || errno != ECONNREFUSED) break;
    usleep(1000);
  }
  if (connected) {
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0) same = peer.uid == getuid();
  }
  close(probe);
  return same;
}

Claim tryClaim(const std::string& name, int& fd) {
  sockaddr_un address{};
  const socklen_t length = abstractAddress(name, address);
  fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Claim::HeldByOther;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, SOMAXCONN) == 0)
    return Claim::Taken;
  const int error = errno;
  close(fd);
  fd = -1;
  if (error != EADDRINUSE) return Claim::HeldByOther;
  return heldBySameUser(address, length) ? Claim::HeldByUs : Claim::HeldByOther;
}

}  // namespace

std::string InstanceLock::socketName(std::string_view scope, int attempt) {
  // The display name can be long; a hash keeps the name within sun_path.
  const std::size_t scopeHash = std::hash<std::string_view>{}(scope);
  return "tarvolin/" + std::to_string(getuid()) + "/" + std::to_string(scopeHash) + "/" +
         std::to_string(attempt);
}

InstanceLock::InstanceLock(std::string_view scope) {
  for (int attempt = 0; attempt < tunables::INSTANCE_NAME_TRIES; ++attempt) {
    switch (tryClaim(socketName(scope, attempt), fd_)) {
      case Claim::Taken: return;
      case Claim::HeldByUs: anotherCopyRuns_ = true; return;
      case Claim::HeldByOther: break;
    }
  }
  // Every name is squatted: run rather than let someone else keep us out.
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

void InstanceLock::dropCallers() {
  if (fd_ < 0) return;
  for (;;) {
    const int caller = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0) return;
    close(caller);
  }
}

}  // namespace platform
