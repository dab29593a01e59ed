#include "platform/wayland/PointerNudge.h"

#include <wayland-client.h>

#include <cstdio>
#include <string>

#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandClient.h"
#include "xdg-shell-client-protocol.h"

namespace platform {
namespace {

void nudgeConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  static_cast<PointerNudge*>(data)->configure(serial);
}
constexpr xdg_surface_listener NUDGE_SURFACE_LISTENER{.configure = nudgeConfigure};

void ignoreSize(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ignoreClose(void*, xdg_toplevel*) {}
// Events of later versions than we bind stay null.
const xdg_toplevel_listener NUDGE_TOPLEVEL_LISTENER = [] {
  xdg_toplevel_listener listener{};
  listener.configure = ignoreSize;
  listener.close = ignoreClose;
  return listener;
}();

}  // namespace

PointerNudge::PointerNudge(WaylandClient& client) : client_(client) {
  surface_ = wl_compositor_create_surface(client_.compositor());
  // The pointer is never to enter it.
  wl_region* nowhere = wl_compositor_create_region(client_.compositor());
  wl_surface_set_input_region(surface_, nowhere);
  // The surface has its own copy of the region by now, so the region can go at once.
  wl_region_destroy(nowhere);
  xdgSurface_ = xdg_wm_base_get_xdg_surface(client_.wmBase(), surface_);
  xdg_surface_add_listener(xdgSurface_, &NUDGE_SURFACE_LISTENER, this);
  toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
  xdg_toplevel_add_listener(toplevel_, &NUDGE_TOPLEVEL_LISTENER, this);
  xdg_toplevel_set_app_id(toplevel_, "tarvolin");
  // A fixed size makes a tiling compositor float it, so no window of the
  // user's is moved or resized for it.
  xdg_toplevel_set_min_size(toplevel_, 1, 1);
  xdg_toplevel_set_max_size(toplevel_, 1, 1);
  // This commit carries no buffer on purpose: xdg-shell allows one only after the first configure
  // has been acknowledged.
  wl_surface_commit(surface_);
  client_.flush();
}

PointerNudge::~PointerNudge() {
  // The role objects go before the surface they are built on: toplevel, xdg_surface, then
  // wl_surface.
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdgSurface_);
  wl_surface_destroy(surface_);
  pixel_.reset();
  client_.flush();
}

void PointerNudge::configure(unsigned serial) {
  xdg_surface_ack_configure(xdgSurface_, serial);
  // Mapped with no output left, a window aborts sway 1.10: the outputs
  // may have gone since it was made.
  if (!pixel_ && client_.anyOutputStays()) {
    std::string problem;
    pixel_ = ShmBuffer::create(client_.shm(), QSize(1, 1), problem, ShmBuffer::Alpha::Transparent);
    if (!pixel_) {
      std::fprintf(stderr, "tarvolin: %s\n", problem.c_str());
      return;
    }
    pixel_->words()[0] = 0;
    wl_surface_attach(surface_, pixel_->buffer(), 0, 0);
    wl_surface_damage(surface_, 0, 0, 1, 1);
  }
  wl_surface_commit(surface_);
  client_.flush();
}

}  // namespace platform
