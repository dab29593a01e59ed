#include "platform/Monitors.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// Desktop units in a device pixel: a pixel at the monitor's scale where the
// desktop lays monitors out so, one of its own pixels elsewhere.
double unitsPerPixel(const Monitor& monitor) {
  return monitor.layoutCorner && monitor.scale > 0 ? 1 / monitor.scale : 1;
}

}  // namespace

DesktopPoint desktopCorner(const Monitor& monitor) {
  if (monitor.layoutCorner) return *monitor.layoutCorner;
  return {static_cast<double>(monitor.area.x), static_cast<double>(monitor.area.y)};
}

DesktopPoint toDesktop(const Monitor& monitor, double x, double y) {
  const DesktopPoint corner = desktopCorner(monitor);
  const double unit = unitsPerPixel(monitor);
  return {corner.x + x * unit, corner.y + y * unit};
}

DesktopPoint fromDesktop(const Monitor& monitor, DesktopPoint at) {
  const DesktopPoint corner = desktopCorner(monitor);
  const double unit = unitsPerPixel(monitor);
  return {(at.x - corner.x) / unit, (at.y - corner.y) / unit};
}

const Monitor* topLeftOf(const std::vector<Monitor>& monitors) {
  const auto found =
      std::min_element(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
        const DesktopPoint first = desktopCorner(a);
        const DesktopPoint second = desktopCorner(b);
        return std::pair(first.y, first.x) < std::pair(second.y, second.x);
      });
  return found != monitors.end() ? &*found : nullptr;
}

}  // namespace platform
