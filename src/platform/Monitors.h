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
  // In the monitor's own (device) pixels.
  PixelRect area;
  // Device pixels to a layout pixel. The saver's picture is laid out in
  // pixels of a 96-dpi screen, 15 twips each; a monitor at 150 % has 1.5
  // device pixels to each of them, and its canvas draws at that resolution.
  double scale = 1;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A monitor's size in layout pixels: what the program calls the screen's
// size, its twips divided by 15.
struct LayoutSize {
  float width = 0;
  float height = 0;
};
inline LayoutSize layoutSize(const Monitor& monitor) {
  const double scale = monitor.scale > 0 ? monitor.scale : 1;
  return {static_cast<float>(monitor.area.width / scale), static_cast<float>(monitor.area.height / scale)};
}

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
