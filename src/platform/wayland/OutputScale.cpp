/*
 * Converts between device and surface pixels in 120ths, and snaps rectangles to steps whole in
 * both.
 */
#include "platform/wayland/OutputScale.h"

#include <cmath>
#include <numeric>

namespace platform {
namespace {

// Division truncates towards zero, so negatives are rounded by magnitude: -5 in steps of 3 gives
// -6.
int floorTo(int value, int step) {
  return value >= 0 ? value / step * step : -((-value + step - 1) / step * step);
}
int ceilTo(int value, int step) {
  return -floorTo(-value, step);
}

}  // namespace

OutputScale OutputScale::between(int device, int surface) {
  if (device <= 0 || surface <= 0) return OutputScale();
  // 1920 over 1280 gives 180, a scale of 1.5.
  return OutputScale(static_cast<int>(std::lround(static_cast<double>(device) * DENOMINATOR / surface)));
}

int OutputScale::common() const {
  return std::gcd(numerator_, DENOMINATOR);
}

int OutputScale::toDevice(int surface) const {
  return static_cast<int>(std::lround(static_cast<double>(surface) * numerator_ / DENOMINATOR));
}

QRect OutputScale::onGrid(const QRect& device) const {
  if (device.isEmpty()) return {};
  const int step = gridDevice();
  const int left = floorTo(device.left(), step);
  const int top = floorTo(device.top(), step);
  // QRect's right() is the last pixel inside, hence the 1: at step 3, x 4 to 7 grows to 3 up to 9.
  const int right = ceilTo(device.right() + 1, step);
  const int bottom = ceilTo(device.bottom() + 1, step);
  return {left, top, right - left, bottom - top};
}

// Exact only for rectangles from onGrid: at 1.5, 9 wide becomes 6.
QRect OutputScale::toSurface(const QRect& device) const {
  const int from = gridDevice();
  const int to = gridSurface();
  return {device.x() / from * to, device.y() / from * to, device.width() / from * to,
          device.height() / from * to};
}

}  // namespace platform
