#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/ChangedAreas.h"
#include "platform/wayland/OutputScale.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandClient.h"

struct wl_buffer;
struct wl_callback;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;
struct zwp_keyboard_shortcuts_inhibitor_v1;

namespace platform {

class FrameHeartbeat;
class SurfacePreference;

// What a saver surface shows: the part of the picture that holds pixels,
// where it lies in the output's device pixels, and black around it.
struct Picture {
  const QImage* retained = nullptr;
  QPoint at;
};

// A black surface over the whole of one output, above everything the
// compositor lets a client be above: on the overlay layer where there is a
// layer shell, full screen otherwise. Each takes the keyboard where the
// compositor lets it, and the compositor's shortcuts are held off while one
// of them has it, so that every key reaches the saver.
//
// The black costs next to nothing: one pixel stretched over the output. The
// picture is a subsurface of its own size above it, at the device's
// resolution, moved as the picture moves; so the memory is the picture's,
// whatever the size and scale of the output.
class SaverSurface final : public SurfaceInput {
 public:
  struct Handlers {
    // In the output's device pixels.
    std::function<void(double x, double y)> moved;
    std::function<void()> clicked;
    std::function<void()> keyed;
    // The compositor took it away, with its output.
    std::function<void()> closed;
  };

  // `picture` is null for a surface that only goes black.
  SaverSurface(WaylandClient& client, const WaylandClient::Output& output, OutputScale scale,
               std::function<Picture()> picture, Handlers handlers);
  ~SaverSurface() override;
  SaverSurface(const SaverSurface&) = delete;
  SaverSurface& operator=(const SaverSurface&) = delete;

  // Shows what changed of the picture (in device pixels), in one commit.
  void present(const ChangedAreas& changed);
  // The size the compositor gave it, in its own pixels; empty until then.
  QSize size() const { return size_; }
  // Its commits ask for a frame callback when the heartbeat is due.
  void beatWith(FrameHeartbeat& heartbeat) { heartbeat_ = &heartbeat; }
  void frameShown();

  void pointerMoved(double x, double y) override;
  void buttonPressed() override;
  void keyPressed() override;

  // The compositor's requests, from its listeners.
  void configure(std::uint32_t serial, int width, int height);
  void toplevelSize(int width, int height);
  void close();

 private:
  void draw(const ChangedAreas& changed);
  void blackOut();
  void attachBlack(wl_buffer* buffer);
  // Puts the picture's subsurface over `device` (on the scale's grid), all
  // of it drawn, in one frame with its move; nothing where it is empty.
  void placePicture(const QRect& device, const Picture& picture);
  // Brings `target` up to date and attaches it, `changed` (in its own
  // pixels) damaged, or the whole of it where that is empty.
  void fillIn(ShmBuffer& target, const ChangedAreas& changed, const Picture& picture);
  ShmBuffer* freeBuffer();
  void askForFrame();
  void forgetFrame();
  std::unique_ptr<ShmBuffer> newBuffer(QSize size);

  WaylandClient& client_;
  int outputId_;
  QSize outputSize_;
  OutputScale scale_;
  std::function<Picture()> picture_;
  Handlers handlers_;
  wl_surface* surface_ = nullptr;
  // Tells the client what the compositor prefers for this surface's scale.
  std::unique_ptr<SurfacePreference> preference_;
  // Stretches the black over the surface, where the compositor has them.
  wp_viewport* viewport_ = nullptr;
  // Ours to drop: the black, one pixel or the surface's size.
  wl_buffer* blackPixel_ = nullptr;
  std::unique_ptr<ShmBuffer> black_;
  wl_surface* pictureSurface_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  wp_viewport* pictureViewport_ = nullptr;
  // Where the picture's subsurface lies, in device pixels; empty while it
  // shows nothing.
  QRect pictureRect_;
  zwlr_layer_surface_v1* layer_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zwp_keyboard_shortcuts_inhibitor_v1* inhibitor_ = nullptr;
  QSize toplevelSize_;
  QSize size_;
  bool configured_ = false;
  bool closed_ = false;
  // Whether it has taken a buffer, and so been shown.
  bool shown_ = false;
  // What changed while no buffer was free; shown when one comes back.
  ChangedAreas waiting_;
  // The picture's, taking turns.
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  FrameHeartbeat* heartbeat_ = nullptr;
  wl_callback* frame_ = nullptr;
};

}  // namespace platform
