#include "platform/x11/HostFit.h"

#include <algorithm>
#include <cmath>

#include "platform/Tunables.h"

namespace platform {

Monitor fitPictureInHost(int width, int height, double screenScale) {
  const double scale = std::isfinite(screenScale) && screenScale > 0 ? screenScale : 1;
  width = std::max(width, 0);
  height = std::max(height, 0);
  const double fit = std::min({scale, width / double(tunables::PICTURE_LAYOUT_WIDTH),
                               height / double(tunables::PICTURE_LAYOUT_HEIGHT)});
  if (fit >= scale || fit <= 0) return {1, {0, 0, width, height}, scale};
  // Rounded up, so the box holds the whole picture at this scale; the axis
  // that set the scale already fills the window to within rounding.
  constexpr double ROUNDING = 1e-9;
  const int boxWidth =
      std::min(width, static_cast<int>(std::ceil(tunables::PICTURE_LAYOUT_WIDTH * fit - ROUNDING)));
  const int boxHeight =
      std::min(height, static_cast<int>(std::ceil(tunables::PICTURE_LAYOUT_HEIGHT * fit - ROUNDING)));
  return {1, {(width - boxWidth) / 2, (height - boxHeight) / 2, boxWidth, boxHeight}, fit};
}

}  // namespace platform
