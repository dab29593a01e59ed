#pragma once

#include <functional>
#include <vector>

namespace platform {

// A rectangle in the screen's own pixels, from the top-left of the desktop.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Monitor {
  // Stable for as long as the monitor stays connected.
  int id = 0;
  PixelRect area;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitors of the desktop. The saver plays on the primary one and
// blacks out the others.
class Monitors {
 public:
  virtual ~Monitors() = default;

  // The primary monitor; its size is what the program calls the screen's.
  virtual Monitor primary() = 0;
  virtual std::vector<Monitor> all() = 0;

  // Calls back, from the event pump, as monitors are connected and
  // disconnected.
  virtual void watch(std::function<void(const Monitor&)> added,
                     std::function<void(const Monitor&)> removed) = 0;
};

}  // namespace platform
