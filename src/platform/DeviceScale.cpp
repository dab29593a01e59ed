#include "platform/DeviceScale.h"

#include <algorithm>
#include <cmath>

namespace platform {

DeviceScale::DeviceScale(double factor) : factor_(std::isfinite(factor) && factor > 0 ? factor : 1) {}

int DeviceScale::toDevice(float layout) const {
  // Far outside any screen, but still within int, so drawing clips it.
  constexpr double LIMIT = 1.0e8;
  return static_cast<int>(std::floor(std::clamp(static_cast<double>(layout) * factor_, -LIMIT, LIMIT) + 0.5));
}

float DeviceScale::toLayout(double device) const {
  return static_cast<float>(device / factor_);
}

DeviceBox DeviceScale::box(PointF from, PointF to) const {
  const int x1 = toDevice(from.x), x2 = toDevice(to.x);
  const int y1 = toDevice(from.y), y2 = toDevice(to.y);
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

DeviceBox DeviceScale::pixel(PointF at) const {
  // The layout pixel from the point on, its edges where a box's from the
  // same point would be: text printed from here starts at its corner, and
  // an erase from here covers it. Rounding the point first could leave it
  // a device pixel left of or above the box at a scale of 2.
  DeviceBox square = box(at, {at.x + 1, at.y + 1});
  // Below a scale of 1 (a picture shrunk to fit a small window) a layout
  // pixel can round to no device pixel at all, and lines and dots would
  // vanish: it keeps one.
  if (square.right == square.left) ++square.right;
  if (square.bottom == square.top) ++square.bottom;
  return square;
}

DeviceBox DeviceScale::straightLine(PointF from, PointF to) const {
  const DeviceBox a = pixel(from);
  const DeviceBox b = pixel(to);
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace platform
