#pragma once

#include <memory>

struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;

namespace platform {

class ShmBuffer;
class WaylandClient;

// sway since 1.8 gives the pointer to a layer surface that appears under
// it only once the pointer moves or its window tree changes. Until then the
// pointer keeps its image over the saver, and a click goes to the window
// below. A window of our own that comes and goes changes the tree: one
// transparent pixel, floating, with no input, under the saver, gone as
// soon as the pointer is ours.
class PointerNudge {
 public:
  explicit PointerNudge(WaylandClient& client);
  ~PointerNudge();
  PointerNudge(const PointerNudge&) = delete;
  PointerNudge& operator=(const PointerNudge&) = delete;

  void configure(unsigned serial);

 private:
  WaylandClient& client_;
  wl_surface* surface_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  std::unique_ptr<ShmBuffer> pixel_;
};

}  // namespace platform
