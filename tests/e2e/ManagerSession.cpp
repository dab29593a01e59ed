#include "ManagerSession.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ProcStats.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("manager session: " + what);
}

// The user the managers run as where the tests run as root.
constexpr char SESSION_USER[] = "nobody";

// Runs the saver as the manager would have, passing its stop signals on,
// and notes its pid and status once it has ended. bash, since it keeps the
// status of a child it has already reaped for a later wait.
// The mark goes in by name: a manager may start its savers with an
// environment of its own making, as MATE does.
constexpr char WRAPPER[] = R"(#!/bin/bash
export TARVOLIN_E2E_SESSION=@MARK@
"$(dirname "$0")/tarvolin-saver" "$@" &
saver=$!
for signal in TERM INT HUP; do trap "kill -$signal $saver" $signal; done
while kill -0 $saver 2>/dev/null; do wait $saver; done
wait $saver
echo "$saver $?" >>"$(dirname "$0")/ended"
)";

}  // namespace

std::optional<std::string> ManagerSession::unavailable() {
  if (geteuid() == 0 && getpwnam(SESSION_USER) == nullptr)
    return std::string("there is no user ") + SESSION_USER + " to run the saver managers as";
  return std::nullopt;
}

ManagerSession::ManagerSession(Desktop& desktop)
    : desktop_(desktop), dir_(std::make_unique<TempDir>("tarvolin-manager-")) {
  uid_ = geteuid();
  gid_ = getegid();
  if (uid_ == 0) {
    const passwd* account = getpwnam(SESSION_USER);
    if (account == nullptr) fail(std::string("no user ") + SESSION_USER);
    uid_ = account->pw_uid;
    gid_ = account->pw_gid;
  }
  mark_ = dir_->path().string();
  home_ = dir_->path() / "home";
  bin_ = dir_->path() / "bin";
  fs::create_directories(home_);
  fs::create_directories(bin_);
  fs::copy_file(E2E_TARVOLIN, program());
  std::string text = WRAPPER;
  text.replace(text.find("@MARK@"), 6, mark_);
  writeFile(wrapper(), text, true);
  // The user reaches the folder, owns the home and may note ends in bin.
  chmod(dir_->path().c_str(), 0755);
  for (const fs::path& path : {home_, bin_, program(), wrapper()})
    if (chown(path.c_str(), uid_, gid_) != 0) fail("chown " + path.string() + ": " + std::strerror(errno));
  chmod(program().c_str(), 0755);
}

ManagerSession::~ManagerSession() = default;

std::map<std::string, std::string> ManagerSession::env() const {
  return {{"DISPLAY", desktop_.display()},
          {"HOME", home_.string()},
          {"PATH", bin_.string() + ":/usr/bin:/bin"},
          {"LANG", "C.UTF-8"},
          {"TARVOLIN_E2E_SESSION", mark_}};
}

void ManagerSession::writeFile(const fs::path& path, const std::string& text, bool executable) const {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (chown(path.c_str(), uid_, gid_) != 0) fail("chown " + path.string() + ": " + std::strerror(errno));
  chmod(path.c_str(), executable ? 0755 : 0644);
}

std::vector<std::string> ManagerSession::asUser(const std::vector<std::string>& argv) const {
  return support::asUser(uid_, gid_, argv);
}

std::unique_ptr<Process> ManagerSession::start(const std::vector<std::string>& argv, const fs::path& log,
                                               const std::map<std::string, std::string>& extraEnv) {
  Process::Setup setup;
  setup.argv = asUser(argv);
  setup.env = env();
  for (const auto& [key, value] : extraEnv) setup.env[key] = value;
  setup.stdoutPath = log;
  setup.stderrPath = log;
  return std::make_unique<Process>(setup);
}

std::string ManagerSession::run(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& extraEnv) {
  const fs::path log = dir_->path() / "run.log";
  auto process = start(argv, log, extraEnv);
  process->waitExit(EXIT_TIMEOUT);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ManagerSession::endedSavers() const {
  std::vector<std::string> ended;
  std::ifstream in(bin_ / "ended");
  for (std::string line; std::getline(in, line);) ended.push_back(line);
  return ended;
}

std::vector<pid_t> ManagerSession::runningSavers() const {
  std::vector<pid_t> running;
  for (pid_t pid : support::processesWithEnvironment("TARVOLIN_E2E_SESSION=" + mark_))
    if (support::processName(pid) == "tarvolin-saver") running.push_back(pid);
  return running;
}

}  // namespace e2e
