#pragma once

#include <functional>
#include <optional>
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

// A point on the desktop's layout: what the desktop places its monitors in
// (see Monitor::layoutCorner).
struct DesktopPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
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
  // Where its top-left lies on a desktop that lays its monitors out in
  // pixels at each one's scale, as Wayland's logical space does. Absent
  // where the desktop counts each monitor's own pixels (X11, Windows): there
  // the area's corner is its place.
  std::optional<DesktopPoint> layoutCorner = std::nullopt;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitor's top-left on the desktop's layout.
DesktopPoint desktopCorner(const Monitor& monitor);
// A point in the monitor's device pixels, from its top-left, on the
// desktop's layout, and back.
DesktopPoint toDesktop(const Monitor& monitor, double x, double y);
DesktopPoint fromDesktop(const Monitor& monitor, DesktopPoint at);
// The monitor at the top left of the layout: the topmost, then the
// leftmost of those; null for none.
const Monitor* topLeftOf(const std::vector<Monitor>& monitors);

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
  // Calls back, from the event pump, as a connected monitor changes its
  // place, size or scale; a backend that cannot tell calls it never.
  virtual void watchChanges(std::function<void(const Monitor&)> changed) { (void)changed; }
};

}  // namespace platform
