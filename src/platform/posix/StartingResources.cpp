#include "platform/posix/StartingResources.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/Tunables.h"

namespace platform {
namespace {

constexpr rlim_t MEGABYTE = 1024 * 1024;

// The line for a limit below what the program needs, named as `ulimit`
// names it.
std::optional<std::string> limitShortage(int resource, rlim_t needed, const char* what, const char* option) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
    return std::nullopt;
  return "tarvolin: too little " + std::string(what) +
         " to start: " + std::to_string(limit.rlim_cur / MEGABYTE) + " MB allowed, " +
         std::to_string(needed / MEGABYTE) + " MB needed (ulimit " + option + ")";
}

void* nothing(void*) {
  return nullptr;
}

}  // namespace

int freeDescriptors(int wanted) {
  std::vector<int> taken;
  while (static_cast<int>(taken.size()) < wanted) {
    const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  for (const int fd : taken) close(fd);
  return static_cast<int>(taken.size());
}

std::optional<std::string> startingShortage() {
  constexpr int spare = tunables::STARTING_SPARE_DESCRIPTORS;
  if (const int free = freeDescriptors(spare); free < spare)
    return "tarvolin: too few file descriptors to start: " + std::to_string(free) + " free, " +
           std::to_string(spare) + " needed (ulimit -n)";
  constexpr rlim_t space = tunables::STARTING_ADDRESS_SPACE_MB * MEGABYTE;
  if (auto line = limitShortage(RLIMIT_AS, space, "address space", "-v")) return line;
  if (auto line = limitShortage(RLIMIT_DATA, space, "data space", "-d")) return line;
  // Qt starts threads of its own as it goes, and waits on one that could
  // not start; one of ours, made as Qt makes them, tells first.
  pthread_t thread{};
  if (const int error = pthread_create(&thread, nullptr, nothing, nullptr); error != 0)
    return "tarvolin: cannot start a thread: " + std::string(std::strerror(error));
  pthread_join(thread, nullptr);
  return std::nullopt;
}

}  // namespace platform
