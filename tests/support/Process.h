#pragma once

// Children we start ourselves, so a pid is the program's own and its end is
// seen the moment it happens: a pidfd wakes the waiter, no waitpid polling.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Time.h"

namespace support {

// How long a child killed outright may take to be reaped before we stop
// waiting for it (one stuck in the kernel cannot be helped).
inline constexpr Millis KILL_REAP_TIMEOUT = 5s;

// Children that go through one gate wait just before their exec until it
// opens, so they all set off at the same moment.
class StartingGate {
 public:
  StartingGate();
  ~StartingGate();
  StartingGate(const StartingGate&) = delete;
  StartingGate& operator=(const StartingGate&) = delete;
  // Every waiting child sees the end of the pipe at once.
  void open();
  int waitEnd() const { return fds_[0]; }
  int holdEnd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// How a child ended, as waitpid reports it.
struct ExitStatus {
  int raw = 0;
  bool exitedNormally() const;
  int code() const;
  bool exitedZero() const { return exitedNormally() && code() == 0; }
  // "exit status 0", "killed by signal 15 (Terminated)".
  std::string text() const;
  friend std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
};

// `argv` run as the user `uid` of group `gid`: behind setpriv when we are
// someone else (root, as in CI), as it is when we are that user.
std::vector<std::string> asUser(uid_t uid, gid_t gid, const std::vector<std::string>& argv);

// Killed with SIGKILL if still running when dropped.
class Process {
 public:
  struct Setup {
    std::vector<std::string> argv;  // argv[0] is the path to run
    std::map<std::string, std::string> env;
    std::filesystem::path stdoutPath = "/dev/null";
    // The same path as stdoutPath puts both streams in one file, in order.
    std::filesystem::path stderrPath = "/dev/null";
    // Adds to the files instead of starting them afresh, for a log that
    // many runs share.
    bool appendOutput = false;
    const StartingGate* gate = nullptr;
    // Standard descriptors (0, 1, 2) the child starts with closed, as a
    // daemon leaves them for the programs it starts.
    std::vector<int> closedFds = {};
    // One descriptor of ours that the child gets as its fd 3; every other
    // one above 2 is closed in the child.
    int passedFd = -1;
  };

  explicit Process(const Setup& setup);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Readable once the child has ended, for a caller that polls it beside
  // other descriptors.
  int pidfd() const { return pidfd_; }
  bool running();
  // The exit status once the child has ended within `timeout`, else empty.
  std::optional<ExitStatus> waitExit(Millis timeout);
  // `number`, then SIGKILL if the child outlives `grace`; how it ended, or
  // empty if even SIGKILL did not end it in time.
  std::optional<ExitStatus> stop(int number, Millis grace);
  void signal(int number);
  void kill();
  // What the child wrote to its stderr file so far.
  std::string stderrText() const;
  std::string stdoutText() const;
  const std::string& commandLine() const { return commandLine_; }
  // Taken just before the fork.
  Clock::time_point startedAt() const { return started_; }
  // When running() or waitExit() first saw it ended.
  std::optional<Clock::time_point> endedAt() const { return ended_; }
  // User and system CPU time of all its threads: from /proc while it runs,
  // from wait4 once it has ended.
  Millis cpuTime();

 private:
  // Reaps the child if it has ended; true if it has.
  bool reap();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
  std::optional<Clock::time_point> ended_;
  Millis cpuAtExit_{0};
  std::filesystem::path stdoutPath_;
  std::filesystem::path stderrPath_;
  std::string commandLine_;
  Clock::time_point started_;
};

}  // namespace support
