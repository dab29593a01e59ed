#pragma once

#include <functional>

#include "platform/wayland/OutputScale.h"

struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;

namespace platform {

// What the compositor prefers for one surface's scale, where it says so:
// wp_fractional_scale_v1's preferred scale where it offers that, else
// wl_surface's preferred buffer scale (version 6). Either wins over the
// output's own figure, which is only what the compositor shows the output
// at, not what it wants our buffers at.
class SurfacePreference {
 public:
  using Preferred = std::function<void(OutputScale)>;

  // `fractions` may be null; so may the wl_surface's listener stay unset,
  // where its version is below 6 or the headers predate it.
  SurfacePreference(wl_surface* surface, wp_fractional_scale_manager_v1* fractions, Preferred preferred);
  ~SurfacePreference();
  SurfacePreference(const SurfacePreference&) = delete;
  SurfacePreference& operator=(const SurfacePreference&) = delete;

  // From the listeners.
  void fraction(unsigned numerator);
  void whole(int factor);

 private:
  wp_fractional_scale_v1* fraction_ = nullptr;
  Preferred preferred_;
};

}  // namespace platform
