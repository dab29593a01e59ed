#pragma once

// A private Xvfb on a display it picks itself (-displayfd), so parallel
// tests and benchmarks never race for a number.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"

namespace support {

// Generous: twenty servers starting at once on a loaded machine take a
// while, and one that fails says so at once by closing its pipe.
inline constexpr Millis XVFB_START_TIMEOUT = 20s;
// A server asked to end with SIGTERM, before it is killed outright.
inline constexpr Millis XVFB_STOP_GRACE = 5s;

class XServer {
 public:
  struct Setup {
    // After -displayfd; nothing else is added.
    std::vector<std::string> switches;
    // Where the server's own output goes.
    std::filesystem::path log;
  };
  // What a desktop of that size needs: one 24-bit screen, no TCP, and no
  // reset when the last client goes.
  static Setup usual(const std::filesystem::path& log, int width, int height);

  // Fails, with what the server wrote, unless it takes connections in time.
  explicit XServer(const Setup& setup);
  XServer(const std::filesystem::path& log, int width, int height) : XServer(usual(log, width, height)) {}
  // SIGTERM, then SIGKILL if it outlives the grace.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N".
  const std::string& display() const { return display_; }
  const std::string& number() const { return number_; }
  Process& process() { return *process_; }
  // SIGKILL, as a crash would end it; clears the socket it leaves behind.
  void killOutright();
  // SIGKILL, and its number kept from every other server until
  // killOutright() or the end: the address in Linux's abstract namespace is
  // held, unlistened, so whatever still tries the display finds nothing
  // there, as on a desktop whose server died, rather than a server another
  // test has just started on the freed number.
  void killKeepingItsNumber();

 private:
  void releaseNumber();

  std::unique_ptr<Process> process_;
  int heldAddress_ = -1;
  std::string number_;
  std::string display_;
};

}  // namespace support
