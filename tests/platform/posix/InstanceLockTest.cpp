/*
 * Tries InstanceLock, which claims a name made from a scope and reports whether another copy
 * already holds it. Where a separate process must hold the name, a forked child claims it and
 * sends one byte through a pipe, so the parent checks only after the claim. The child then sleeps
 * until it is killed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/InstanceLock.h"

namespace {

using platform::InstanceLock;

// The process id keeps test runs going on at the same time apart. Call it before fork, or parent
// and child would get different scopes.
std::string uniqueScope(const char* what) {
  return std::string("test/") + what + "/" + std::to_string(getpid());
}

TEST(InstanceLock, SecondClaimOnTheSameScopeSeesTheFirstCopy) {
  const std::string scope = uniqueScope("same");
  InstanceLock first(scope);
  EXPECT_FALSE(first.anotherCopyRuns());
  InstanceLock second(scope);
  EXPECT_TRUE(second.anotherCopyRuns());
  // The copy that came second holds no socket, which shows as a negative descriptor.
  EXPECT_LT(second.listeningSocket(), 0);
  first.dropCallers();
}

TEST(InstanceLock, OtherDisplaysDoNotSeeEachOther) {
  InstanceLock one(uniqueScope("one"));
  InstanceLock two(uniqueScope("two"));
  EXPECT_FALSE(one.anotherCopyRuns());
  EXPECT_FALSE(two.anotherCopyRuns());
}

TEST(InstanceLock, NameIsFreeAgainOnceTheHolderIsGone) {
  const std::string scope = uniqueScope("gone");
  { InstanceLock first(scope); }
  InstanceLock next(scope);
  EXPECT_FALSE(next.anotherCopyRuns());
}

// A copy killed outright leaves no file or stale claim behind.
TEST(InstanceLock, CopyKilledWithSigkillDoesNotBlockTheNext) {
  const std::string scope = uniqueScope("killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    InstanceLock held(scope);
    const char byte = held.anotherCopyRuns() ? 'n' : 'y';
    [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
    // Keeps the lock alive until SIGKILL, which runs no destructor, so only the system can free
    // the name.
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_TRUE(InstanceLock(scope).anotherCopyRuns());
  kill(child, SIGKILL);
  // Waits until the child is really gone; straight after kill it might still hold the name.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(InstanceLock(scope).anotherCopyRuns());
  close(ready[0]);
  close(ready[1]);
}

// Anyone can bind an abstract name. A squatter of another user must neither
// be taken for a copy of ours nor keep ours from running.
TEST(InstanceLock, NameHeldByAnotherUserIsNeitherBelievedNorBlocking) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string scope = uniqueScope("squatted");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t squatter = fork();
  if (squatter == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    const std::string name = InstanceLock::socketName(scope, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name begins with a zero byte, so the text is copied in from the second byte on.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Every byte within the length belongs to an abstract name. Passing the size of the whole
    // structure would add its trailing zeros and bind another name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const bool held = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0;
    const char byte = held ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  {
    InstanceLock first(scope);
    EXPECT_FALSE(first.anotherCopyRuns());
    // A valid socket shows that the lock got a name of its own despite the squatter.
    EXPECT_GE(first.listeningSocket(), 0);
    EXPECT_TRUE(InstanceLock(scope).anotherCopyRuns()) << "our own copies still see each other";
  }
  kill(squatter, SIGKILL);
  waitpid(squatter, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
