#include "platform/wayland/SaverSurface.h"

#include <wayland-client.h>

#include <cstdio>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "platform/Tunables.h"
#include "platform/wayland/FrameHeartbeat.h"
#include "platform/wayland/LayerShellProtocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform {
namespace {

constexpr std::uint32_t BLACK = 0xFF000000;

// Compositors before wl_compositor 4 take damage in surface coordinates
// only, which are the buffer's own here.
void damage(wl_surface* surface, const QRect& part) {
  if (wl_surface_get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(surface, part.x(), part.y(), part.width(), part.height());
  else
    wl_surface_damage(surface, part.x(), part.y(), part.width(), part.height());
}

void layerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height) {
  static_cast<SaverSurface*>(data)->configure(serial, static_cast<int>(width), static_cast<int>(height));
}
void layerClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<SaverSurface*>(data)->close();
}
constexpr zwlr_layer_surface_v1_listener LAYER_LISTENER{.configure = layerConfigure, .closed = layerClosed};

void xdgConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  static_cast<SaverSurface*>(data)->configure(serial, -1, -1);
}
constexpr xdg_surface_listener XDG_SURFACE_LISTENER{.configure = xdgConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
  static_cast<SaverSurface*>(data)->toplevelSize(width, height);
}
void toplevelClose(void*, xdg_toplevel*) {
  // Only input ends the saver; a close asked by the compositor is not input.
}
// Events of later versions than we bind stay null.
const xdg_toplevel_listener TOPLEVEL_LISTENER = [] {
  xdg_toplevel_listener listener{};
  listener.configure = toplevelConfigure;
  listener.close = toplevelClose;
  return listener;
}();

void frameDone(void* data, wl_callback*, std::uint32_t) {
  static_cast<SaverSurface*>(data)->frameShown();
}
constexpr wl_callback_listener FRAME_LISTENER{.done = frameDone};

}  // namespace

SaverSurface::SaverSurface(WaylandClient& client, const WaylandClient::Output& output,
                           std::function<Picture()> picture, Handlers handlers)
    : client_(client),
      outputSize_(output.area().width, output.area().height),
      picture_(std::move(picture)),
      handlers_(std::move(handlers)) {
  surface_ = wl_compositor_create_surface(client_.compositor());
  client_.route(surface_, *this);
  if (client_.layerShell() != nullptr) {
    layer_ = zwlr_layer_shell_v1_get_layer_surface(client_.layerShell(), surface_, output.output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tarvolin");
    zwlr_layer_surface_v1_add_listener(layer_, &LAYER_LISTENER, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // Over panels too: no room they keep for themselves is kept from us.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    // Every surface asks for the keyboard, not only the one that plays:
    // with the pointer on another output than the one asking, sway 1.10
    // gave the keyboard to the next window to map there, under the saver.
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  } else {
    xdgSurface_ = xdg_wm_base_get_xdg_surface(client_.wmBase(), surface_);
    xdg_surface_add_listener(xdgSurface_, &XDG_SURFACE_LISTENER, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &TOPLEVEL_LISTENER, this);
    xdg_toplevel_set_title(toplevel_, "Form1");
    xdg_toplevel_set_app_id(toplevel_, "tarvolin");
    xdg_toplevel_set_fullscreen(toplevel_, output.output);
  }
  if (client_.shortcutsInhibitor() != nullptr && client_.seat() != nullptr)
    inhibitor_ = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(client_.shortcutsInhibitor(),
                                                                             surface_, client_.seat());
  wl_surface_commit(surface_);
  client_.flush();
}

SaverSurface::~SaverSurface() {
  forgetFrame();
  client_.unroute(surface_);
  buffers_.clear();
  if (inhibitor_ != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor_);
  if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
  wl_surface_destroy(surface_);
  client_.flush();
}

void SaverSurface::toplevelSize(int width, int height) {
  toplevelSize_ = QSize(width, height);
}

void SaverSurface::configure(std::uint32_t serial, int width, int height) {
  if (closed_) return;
  QSize size(width, height);
  if (layer_ != nullptr) {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
  } else {
    xdg_surface_ack_configure(xdgSurface_, serial);
    size = toplevelSize_;
  }
  // Zero leaves the size to us: the output's.
  if (size.width() <= 0) size.setWidth(outputSize_.width());
  if (size.height() <= 0) size.setHeight(outputSize_.height());
  const bool resized = size != size_;
  size_ = size;
  if (resized || !configured_) {
    configured_ = true;
    buffers_.clear();
    waiting_.clear();
    if (picture_ == nullptr) {
      blackOut();
    } else {
      ChangedAreas everything;
      everything.add(QRect(QPoint(0, 0), size_));
      draw(everything);
    }
    if (layer_ != nullptr) client_.expectPointer();
  } else {
    // Every configure is answered by a commit.
    wl_surface_commit(surface_);
  }
  client_.flush();
}

void SaverSurface::close() {
  closed_ = true;
  forgetFrame();
  buffers_.clear();
  if (handlers_.closed) handlers_.closed();
}

void SaverSurface::blackOut() {
  std::string problem;
  // One pixel stretched over the output would do, but compositors that
  // stretch it with a filter leave the far edges unlit.
  const QSize size = size_;
  std::unique_ptr<ShmBuffer> buffer = ShmBuffer::create(client_.shm(), size, problem);
  if (!buffer) {
    std::fprintf(stderr, "tarvolin: %s\n", problem.c_str());
    return;
  }
  std::fill(buffer->words(), buffer->words() + size.width() * size.height(), BLACK);
  wl_surface_attach(surface_, buffer->buffer(), 0, 0);
  damage(surface_, QRect(QPoint(0, 0), size));
  wl_surface_commit(surface_);
  buffer->attached();
  buffer->onReleased([this] { client_.bufferReleased(); });
  buffers_.push_back(std::move(buffer));
}

void SaverSurface::present(const ChangedAreas& changed) {
  if (changed.empty() || picture_ == nullptr) return;
  if (!configured_ || closed_) return;
  draw(changed);
  client_.flush();
}

ShmBuffer* SaverSurface::freeBuffer() {
  for (const auto& buffer : buffers_)
    if (!buffer->busy()) return buffer.get();
  // The compositor still reads the one it has; a second lets this step go
  // out now rather than when that one comes back.
  if (buffers_.size() >= tunables::WAYLAND_BUFFERS_MAX) return nullptr;
  std::string problem;
  std::unique_ptr<ShmBuffer> buffer = ShmBuffer::create(client_.shm(), size_, problem);
  if (!buffer) {
    std::fprintf(stderr, "tarvolin: %s\n", problem.c_str());
    return nullptr;
  }
  buffer->onReleased([this] {
    client_.bufferReleased();
    if (waiting_.empty()) return;
    const ChangedAreas changed = std::move(waiting_);
    waiting_.clear();
    draw(changed);
    client_.flush();
  });
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

void SaverSurface::draw(const ChangedAreas& changed) {
  const QRect whole(QPoint(0, 0), size_);
  for (const auto& buffer : buffers_) buffer->fallsBehind(changed);
  ShmBuffer* target = freeBuffer();
  if (target == nullptr) {
    waiting_.add(changed);
    return;
  }
  const Picture picture = picture_();
  static const QImage nothing;
  const QImage& retained = picture.retained != nullptr ? *picture.retained : nothing;
  for (const QRect& area : target->behind().areas())
    copyPicture(target->words(), size_.width(), area & whole, retained, picture.at, BLACK);
  target->caughtUp();
  wl_surface_attach(surface_, target->buffer(), 0, 0);
  for (const QRect& area : changed.areas()) {
    const QRect part = area & whole;
    if (!part.isEmpty()) damage(surface_, part);
  }
  askForFrame();
  wl_surface_commit(surface_);
  target->attached();
}

void SaverSurface::askForFrame() {
  if (heartbeat_ == nullptr || frame_ != nullptr || !heartbeat_->due()) return;
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &FRAME_LISTENER, this);
  heartbeat_->asked();
}

void SaverSurface::frameShown() {
  wl_callback_destroy(frame_);
  frame_ = nullptr;
  if (heartbeat_ == nullptr) return;
  const bool back = heartbeat_->unseen();
  heartbeat_->answered();
  // Shown again after a screen lock, sway gives the pointer back to the
  // surface below it only once it moves, and shows its image meanwhile.
  if (back && layer_ != nullptr) client_.expectPointer();
}

void SaverSurface::forgetFrame() {
  if (frame_ == nullptr) return;
  wl_callback_destroy(frame_);
  frame_ = nullptr;
  if (heartbeat_ != nullptr) heartbeat_->forgotten();
}

void SaverSurface::pointerMoved(double x, double y) {
  if (handlers_.moved) handlers_.moved(x, y);
}

void SaverSurface::buttonPressed() {
  if (handlers_.clicked) handlers_.clicked();
}

void SaverSurface::keyPressed() {
  if (handlers_.keyed) handlers_.keyed();
}

}  // namespace platform
