#pragma once

#include "platform/Canvas.h"

namespace platform {

// A rectangle of device pixels, [left, right) x [top, bottom).
struct DeviceBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool isEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const DeviceBox&, const DeviceBox&) = default;
};

// How a canvas turns layout pixels into its device pixels. Every edge is
// scaled and rounded on its own, so neighbouring boxes meet without a gap
// or an overlap at any scale, and a box erases exactly what a box of the
// same layout corners filled. At a scale of 1 each coordinate lands on the
// pixel it rounds to, as it always has.
class DeviceScale {
 public:
  explicit DeviceScale(double factor = 1);

  double factor() const { return factor_; }
  // The device edge that a layout coordinate falls on.
  int toDevice(float layout) const;
  // A device length back in layout pixels, for what a canvas reports of
  // itself (the pen after a line of text).
  float toLayout(double device) const;

  // A box from one corner to the other, [from, to) in both axes.
  DeviceBox box(PointF from, PointF to) const;
  // The layout pixel from a point: a square of about factor() device
  // pixels, with the corners of the box from the same point, and never
  // less than one device pixel.
  DeviceBox pixel(PointF at) const;
  // A line with both end points, one layout pixel thick. Only lines along
  // an axis have a box of their own; any other is drawn pixel by pixel.
  DeviceBox straightLine(PointF from, PointF to) const;

 private:
  double factor_;
};

}  // namespace platform
