#pragma once

#include <QRect>

namespace platform {

// An output's scale as Wayland carries it: device pixels to a pixel of the
// surface, in 120ths, as wp_fractional_scale_v1 counts (an integer scale is
// a multiple of 120). A surface's buffer is at the device's size; it is
// shown at its surface size by a buffer scale where the scale is whole, by
// a viewport where it is not.
class OutputScale {
 public:
  static constexpr int DENOMINATOR = 120;

  explicit OutputScale(int numerator = DENOMINATOR) : numerator_(numerator > 0 ? numerator : DENOMINATOR) {}
  static OutputScale whole(int factor) { return OutputScale(factor * DENOMINATOR); }
  // The nearest 120th to device / surface.
  static OutputScale between(int device, int surface);

  int numerator() const { return numerator_; }
  double factor() const { return static_cast<double>(numerator_) / DENOMINATOR; }
  bool isWhole() const { return numerator_ % DENOMINATOR == 0; }
  int wholeFactor() const { return numerator_ / DENOMINATOR; }

  // A surface length in device pixels, rounded.
  int toDevice(int surface) const;
  // The smallest step that is whole in both: `device` device pixels are
  // exactly `surface` surface pixels (3 and 2 at 1.5, 2 and 1 at 2).
  int gridDevice() const { return numerator_ / common(); }
  int gridSurface() const { return DENOMINATOR / common(); }
  // `device` grown outwards to that grid, so a surface over it lands on
  // whole device pixels and its buffer is shown one to one.
  QRect onGrid(const QRect& device) const;
  // A device rectangle on the grid, in surface pixels.
  QRect toSurface(const QRect& device) const;

  friend bool operator==(const OutputScale&, const OutputScale&) = default;

 private:
  int common() const;
  int numerator_;
};

}  // namespace platform
