#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/ChangedAreas.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandClient.h"

struct wl_callback;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;
struct zwp_keyboard_shortcuts_inhibitor_v1;

namespace platform {

class FrameHeartbeat;

// What a saver surface shows: the part of the picture that holds pixels,
// where it lies, and black around it.
struct Picture {
  const QImage* retained = nullptr;
  QPoint at;
};

// A black surface over the whole of one output, above everything the
// compositor lets a client be above: on the overlay layer where there is a
// layer shell, full screen otherwise. Each takes the keyboard where the
// compositor lets it, and the compositor's shortcuts are held off while one
// of them has it, so that every key reaches the saver.
class SaverSurface final : public SurfaceInput {
 public:
  struct Handlers {
    std::function<void(double x, double y)> moved;
    std::function<void()> clicked;
    std::function<void()> keyed;
    // The compositor took it away, with its output.
    std::function<void()> closed;
  };

  // `picture` is null for a surface that only goes black.
  SaverSurface(WaylandClient& client, const WaylandClient::Output& output, std::function<Picture()> picture,
               Handlers handlers);
  ~SaverSurface() override;
  SaverSurface(const SaverSurface&) = delete;
  SaverSurface& operator=(const SaverSurface&) = delete;

  // Shows what changed of the picture, in one commit.
  void present(const ChangedAreas& changed);
  // The size the compositor gave it; empty until then.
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
  ShmBuffer* freeBuffer();
  void askForFrame();
  void forgetFrame();

  WaylandClient& client_;
  QSize outputSize_;
  std::function<Picture()> picture_;
  Handlers handlers_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zwp_keyboard_shortcuts_inhibitor_v1* inhibitor_ = nullptr;
  QSize toplevelSize_;
  QSize size_;
  bool configured_ = false;
  bool closed_ = false;
  // What changed while no buffer was free; shown when one comes back.
  ChangedAreas waiting_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  FrameHeartbeat* heartbeat_ = nullptr;
  wl_callback* frame_ = nullptr;
};

}  // namespace platform
