#pragma once

// A saver manager (xscreensaver, mate-screensaver) run for real on a test's
// Xvfb, as a user of its own where we are root (xscreensaver launches no
// saver for root), with the program under test where the manager looks for
// it. Each session has a scratch folder of its own: a home, and a bin that
// holds the program and, in front of it under the name the manager runs,
// a wrapper that notes how each start of it ended.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

class ManagerSession {
 public:
  // Why sessions cannot run here, or empty where they can.
  static std::optional<std::string> unavailable();

  explicit ManagerSession(Desktop& desktop);
  ~ManagerSession();
  ManagerSession(const ManagerSession&) = delete;
  ManagerSession& operator=(const ManagerSession&) = delete;

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& bin() const { return bin_; }
  const std::filesystem::path& root() const { return dir_->path(); }
  // The program under test, in bin() (readable by the session's user, who
  // may not reach the build folder), and the wrapper that runs it.
  std::filesystem::path program() const { return bin_ / "tarvolin-saver"; }
  std::filesystem::path wrapper() const { return bin_ / "tarvolin"; }

  // The environment every process of the session has: the display, the
  // home, bin() first in PATH, and an entry that marks the session's
  // processes, so the test finds every one of them.
  std::map<std::string, std::string> env() const;
  void writeFile(const std::filesystem::path& path, const std::string& text, bool executable = false) const;
  // `argv` as the session's user.
  std::vector<std::string> asUser(const std::vector<std::string>& argv) const;
  std::unique_ptr<Process> start(const std::vector<std::string>& argv, const std::filesystem::path& log,
                                 const std::map<std::string, std::string>& extraEnv = {});
  // Runs a command as the user and waits for it, giving its output.
  std::string run(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& extraEnv = {});

  // Every saver the wrapper saw end, in order, as "<pid> <status>".
  std::vector<std::string> endedSavers() const;
  // The session's processes now running the program under test.
  std::vector<pid_t> runningSavers() const;

 private:
  Desktop& desktop_;
  std::unique_ptr<TempDir> dir_;
  std::filesystem::path home_;
  std::filesystem::path bin_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string mark_;
};

}  // namespace e2e
