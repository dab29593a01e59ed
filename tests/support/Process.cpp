#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "Failure.h"
#include "Files.h"
#include "ProcStats.h"

namespace support {

namespace {

std::string quoted(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    line += arg.empty() || arg.find(' ') != std::string::npos ? "'" + arg + "'" : arg;
  }
  return line;
}

// The descriptor the child finds a passed one at: the first after the
// standard three, where programs such as Xvfb's -displayfd expect to be told.
constexpr int PASSED_FD = 3;

}  // namespace

// ---------------------------------------------------------------------------

StartingGate::StartingGate() {
  // Close-on-exec, so no program started ever holds the gate shut.
  if (pipe2(fds_, O_CLOEXEC) != 0) fail("pipe2: " + std::string(std::strerror(errno)));
}

StartingGate::~StartingGate() {
  open();
  close(fds_[0]);
}

void StartingGate::open() {
  if (fds_[1] < 0) return;
  close(fds_[1]);
  fds_[1] = -1;
}

// ---------------------------------------------------------------------------

std::vector<std::string> asUser(uid_t uid, gid_t gid, const std::vector<std::string>& argv) {
  if (geteuid() == uid) return argv;
  // A change of user clears the parent-death signal Process sets; setpriv
  // sets it again after, so a test killed on its timeout still takes the
  // child along.
  std::vector<std::string> prefixed = {TARVOLIN_SUPPORT_SETPRIV,
                                       "--reuid=" + std::to_string(uid),
                                       "--regid=" + std::to_string(gid),
                                       "--clear-groups",
                                       "--pdeathsig=KILL",
                                       "--"};
  prefixed.insert(prefixed.end(), argv.begin(), argv.end());
  return prefixed;
}

bool ExitStatus::exitedNormally() const {
  return WIFEXITED(raw);
}
int ExitStatus::code() const {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string ExitStatus::text() const {
  if (WIFEXITED(raw)) return "exit status " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw))
    return "killed by signal " + std::to_string(WTERMSIG(raw)) + " (" + strsignal(WTERMSIG(raw)) + ")";
  return "wait status " + std::to_string(raw);
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  return out << status.text();
}

// ---------------------------------------------------------------------------

Process::Process(const Setup& setup)
    : stdoutPath_(setup.stdoutPath),
      stderrPath_(setup.stderrPath),
      commandLine_(quoted(setup.argv)),
      started_(Clock::now()) {
  if (setup.argv.empty()) fail("no program to start");
  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : setup.env) envStrings.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (const std::string& arg : setup.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : envStrings) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string stdoutPath = setup.stdoutPath.string(), stderrPath = setup.stderrPath.string();
  const bool oneFile = setup.stdoutPath == setup.stderrPath;
  const int outputFlags = O_WRONLY | O_CREAT | (setup.appendOutput ? O_APPEND : O_TRUNC);
  const pid_t parent = getpid();
  const int gateWait = setup.gate != nullptr ? setup.gate->waitEnd() : -1;
  const int gateHold = setup.gate != nullptr ? setup.gate->holdEnd() : -1;
  const std::vector<int> closedFds = setup.closedFds;
  const int passedFd = setup.passedFd;

  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) fail("cannot start " + commandLine_ + ": " + std::strerror(errno));
  if (pid_ == 0) {
    // A test or bench killed on its timeout must not leave an X server or a
    // saver behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Whatever ctest ignores or blocks must not reach the program: its
    // signal handling is under test.
    for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(stdoutPath.c_str(), outputFlags, 0644);
    const int err = oneFile ? out : open(stderrPath.c_str(), outputFlags, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // The opened originals stay open otherwise, and would fill the gaps left.
    for (const int fd : {in, out, err})
      if (fd > 2) close(fd);
    for (const int fd : closedFds) close(fd);
    if (gateWait >= 0) {
      // Our copy of the holding end would keep the gate shut for everyone.
      if (gateHold >= 0) close(gateHold);
      char byte = 0;
      while (read(gateWait, &byte, 1) < 0 && errno == EINTR) {
      }
    }
    // Nothing else of ours goes along: a pipe end or an X connection left
    // open in a child keeps its far side from ever seeing the end.
    int firstClosed = PASSED_FD;
    if (passedFd >= 0) {
      if (passedFd == PASSED_FD ? fcntl(PASSED_FD, F_SETFD, 0) < 0 : dup2(passedFd, PASSED_FD) < 0)
        _exit(127);
      firstClosed = PASSED_FD + 1;
    }
    close_range(static_cast<unsigned>(firstClosed), ~0u, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The child cannot be reaped before we wait for it, so the pid is still
  // its own here. Through syscall(): Debian 12's <sys/pidfd.h> declares the
  // wrapper without C linkage.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    const int error = errno;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    fail("pidfd_open for " + commandLine_ + ": " + std::strerror(error));
  }
}

Process::~Process() {
  if (running()) kill();
  close(pidfd_);
}

bool Process::reap() {
  if (status_) return true;
  int raw = 0;
  rusage usage{};
  const pid_t done = wait4(pid_, &raw, WNOHANG, &usage);
  if (done == 0) return false;
  ended_ = Clock::now();
  // -1 only if someone else reaped it; it has ended all the same.
  status_ = ExitStatus{done == pid_ ? raw : -1};
  const auto micros = [](const timeval& t) {
    return std::chrono::microseconds(t.tv_sec * 1000000LL + t.tv_usec);
  };
  cpuAtExit_ = std::chrono::duration_cast<Millis>(micros(usage.ru_utime) + micros(usage.ru_stime));
  return true;
}

bool Process::running() {
  return !reap();
}

std::optional<ExitStatus> Process::waitExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!reap()) {
    const int left = millisLeft(deadline);
    pollfd ended{pidfd_, POLLIN, 0};
    const int ready = poll(&ended, 1, left);
    if (ready < 0 && errno != EINTR)
      fail("poll on the pidfd of " + commandLine_ + ": " + std::strerror(errno));
    if (ready == 0 && left == 0) return std::nullopt;
    // Readable while wait4 has nothing yet: the last threads are still
    // going down; a short sleep keeps this from spinning.
    if (ready > 0 && !reap()) sleepFor(1ms);
  }
  return status_;
}

std::optional<ExitStatus> Process::stop(int number, Millis grace) {
  if (!running()) return status_;
  ::kill(pid_, number);
  if (auto status = waitExit(grace)) return status;
  ::kill(pid_, SIGKILL);
  return waitExit(KILL_REAP_TIMEOUT);
}

void Process::signal(int number) {
  if (running()) ::kill(pid_, number);
}

void Process::kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  waitExit(KILL_REAP_TIMEOUT);
}

Millis Process::cpuTime() {
  if (!running()) return cpuAtExit_;
  // A zombie keeps its /proc entry until it is reaped, so this reads even a
  // child that has just ended.
  return support::cpuTime(pid_).value_or(cpuAtExit_);
}

std::string Process::stderrText() const {
  return readFile(stderrPath_);
}

std::string Process::stdoutText() const {
  return readFile(stdoutPath_);
}

}  // namespace support
