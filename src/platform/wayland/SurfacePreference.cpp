/*
 * Passes the scale the compositor prefers for one surface to a callback, as an OutputScale. The
 * constructor settles on a single source: fractional events where it is given a manager, otherwise
 * the surface's own events if its version has them. Either way a C callback finds the object
 * through its data pointer, and a figure of zero or below goes no further.
 */
#include "platform/wayland/SurfacePreference.h"

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"

namespace platform {
namespace {

void preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
  static_cast<SurfacePreference*>(data)->fraction(scale);
}
constexpr wp_fractional_scale_v1_listener FRACTION_LISTENER{.preferred_scale = preferredScale};

#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
// libwayland aborts on an event whose handler is null, so even ignored events need a function.
void entered(void*, wl_surface*, wl_output*) {}
void left(void*, wl_surface*, wl_output*) {}
void preferredBufferScale(void* data, wl_surface*, std::int32_t factor) {
  // Null once the surface is an orphan (WaylandClient::keepOrphan).
  if (data == nullptr) return;
  static_cast<SurfacePreference*>(data)->whole(factor);
}
void preferredBufferTransform(void*, wl_surface*, std::uint32_t) {}
const wl_surface_listener SURFACE_LISTENER = [] {
  wl_surface_listener listener{};
  listener.enter = entered;
  listener.leave = left;
  listener.preferred_buffer_scale = preferredBufferScale;
  listener.preferred_buffer_transform = preferredBufferTransform;
  return listener;
}();
#endif

}  // namespace

SurfacePreference::SurfacePreference(wl_surface* surface, wp_fractional_scale_manager_v1* fractions,
                                     Preferred preferred)
    : preferred_(std::move(preferred)) {
  if (fractions != nullptr) {
    // It tells fractions and whole scales alike, and is the finer word.
    fraction_ = wp_fractional_scale_manager_v1_get_fractional_scale(fractions, surface);
    // The listener holds `this`, so the object must stay at one address while events can come.
    wp_fractional_scale_v1_add_listener(fraction_, &FRACTION_LISTENER, this);
    return;
  }
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
  if (wl_surface_get_version(surface) >= WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION)
    wl_surface_add_listener(surface, &SURFACE_LISTENER, this);
#endif
}

SurfacePreference::~SurfacePreference() {
  if (fraction_ != nullptr) wp_fractional_scale_v1_destroy(fraction_);
}

// The protocol counts in 120ths, so 180 stands for a scale of 1.5.
void SurfacePreference::fraction(unsigned numerator) {
  if (numerator > 0) preferred_(OutputScale(static_cast<int>(numerator)));
}

void SurfacePreference::whole(int factor) {
  if (factor > 0) preferred_(OutputScale::whole(factor));
}

}  // namespace platform
