#pragma once

// The test's side of a stand-in for DPMS (FakeDpmsLibrary.cpp), which the
// program is run with preloaded: what the "server" has set, and the levels
// forced on the display, by the program or by the test as another client.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Time.h"

namespace support {

class FakeDpms {
 public:
  struct Settings {
    bool present = true;
    bool capable = true;
    bool enabled = true;
    int standbySeconds = 0;
    int suspendSeconds = 0;
    int offSeconds = 0;
  };
  struct Forced {
    int level = 0;  // 0 on, 1 standby, 2 suspend, 3 off
    Clock::time_point at;
    std::string by;  // "saver", or "other" for the test's own
  };

  // Keeps its files in `folder`, which it makes.
  FakeDpms(std::filesystem::path folder, const Settings& settings);

  // As `xset dpms ...` or `xset -dpms` would leave the server.
  void set(const Settings& settings);
  // Another client forcing a level (`xset dpms force on`).
  void forceAsAnotherClient(int level);
  // Every level forced so far, in order.
  std::vector<Forced> forced() const;
  // What the program must be started with to see this stand-in.
  std::map<std::string, std::string> environment() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace support
