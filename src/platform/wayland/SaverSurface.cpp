#include "platform/wayland/SaverSurface.h"

#include <wayland-client.h>

#include <cstdio>
#include <limits>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"
#include "platform/Tunables.h"
#include "platform/wayland/FrameHeartbeat.h"
#include "platform/wayland/LayerShellProtocol.h"
#include "platform/wayland/SurfacePreference.h"
#include "single-pixel-buffer-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform {
namespace {

constexpr std::uint32_t BLACK = 0xFF000000;

// Damage in the buffer's pixels; compositors before wl_compositor 4 take
// it in the surface's only, and are told all of it changed.
void damage(wl_surface* surface, const QRect& part) {
  if (wl_surface_get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(surface, part.x(), part.y(), part.width(), part.height());
  else
    wl_surface_damage(surface, 0, 0, std::numeric_limits<std::int32_t>::max(),
                      std::numeric_limits<std::int32_t>::max());
}

void blackReleased(void* data, wl_buffer*) {
  static_cast<WaylandClient*>(data)->bufferReleased();
}
constexpr wl_buffer_listener BLACK_LISTENER{.release = blackReleased};

// An orphan's events have no one to go to (WaylandClient::keepOrphan).
void layerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height) {
  if (data == nullptr) return;
  static_cast<SaverSurface*>(data)->configure(serial, static_cast<int>(width), static_cast<int>(height));
}
void layerClosed(void* data, zwlr_layer_surface_v1*) {
  if (data == nullptr) return;
  static_cast<SaverSurface*>(data)->close();
}
constexpr zwlr_layer_surface_v1_listener LAYER_LISTENER{.configure = layerConfigure, .closed = layerClosed};

void xdgConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  // An xdg_surface configure carries no size; configure() ignores the -1 values and uses what
  // toplevelSize() stored.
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

SaverSurface::SaverSurface(WaylandClient& client, const WaylandClient::Output& output, OutputScale scale,
                           std::function<Picture()> picture, Handlers handlers)
    : client_(client),
      outputId_(output.id),
      outputSize_(output.area().width, output.area().height),
      scale_(scale),
      picture_(std::move(picture)),
      handlers_(std::move(handlers)) {
  surface_ = wl_compositor_create_surface(client_.compositor());
  client_.route(surface_, *this);
  preference_ = std::make_unique<SurfacePreference>(
      surface_, client_.fractions(),
      [&client = client_, id = output.id](OutputScale preferred) { client.surfacePrefers(id, preferred); });
  if (client_.viewporter() != nullptr) viewport_ = wp_viewporter_get_viewport(client_.viewporter(), surface_);
  if (picture_ != nullptr) {
    pictureSurface_ = wl_compositor_create_surface(client_.compositor());
    subsurface_ = wl_subcompositor_get_subsurface(client_.subcompositor(), pictureSurface_, surface_);
    // Its own commits show at once, a step's pixels without a commit of
    // the black below; only its moves wait for one (placePicture).
    wl_subsurface_set_desync(subsurface_);
    // Input goes through it to the surface below, the one routed.
    wl_region* nowhere = wl_compositor_create_region(client_.compositor());
    wl_surface_set_input_region(pictureSurface_, nowhere);
    wl_region_destroy(nowhere);
    if (scale_.isWhole())
      wl_surface_set_buffer_scale(pictureSurface_, scale_.wholeFactor());
    else
      pictureViewport_ = wp_viewporter_get_viewport(client_.viewporter(), pictureSurface_);
  }
  if (client_.layerShell() != nullptr) {
    layer_ = zwlr_layer_shell_v1_get_layer_surface(client_.layerShell(), surface_, output.output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tarvolin");
    zwlr_layer_surface_v1_add_listener(layer_, &LAYER_LISTENER, this);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    // Over panels too: no room they keep for themselves is kept from us.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    // Every surface asks for the keyboard, not only the one that plays:
    // with the pointer on another output than the one asking, sway 1.10
    // gave the keyboard to the next window to map there, under the saver.
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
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
  preference_.reset();
  client_.unroute(surface_);
  buffers_.clear();
  if (pictureViewport_ != nullptr) wp_viewport_destroy(pictureViewport_);
  if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
  if (pictureSurface_ != nullptr) wl_surface_destroy(pictureSurface_);
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (blackPixel_ != nullptr) wl_buffer_destroy(blackPixel_);
  black_.reset();
  if (inhibitor_ != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor_);
  if (layer_ != nullptr && !closed_ && !client_.outputStays(outputId_)) {
    // Its output went without the compositor closing it: it may still
    // hold the keyboard focus, which only another surface of ours can
    // take over safely.
    client_.keepOrphan(surface_, layer_);
  } else {
    if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
    if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
  }
  client_.flush();
}

void SaverSurface::toplevelSize(int width, int height) {
  // Only stored here: xdg-shell sends the toplevel's size before the xdg_surface configure that
  // puts it into effect.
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
    const bool first = !configured_;
    configured_ = true;
    blackOut();
    if (first && picture_ != nullptr) {
      ChangedAreas everything;
      everything.add(QRect(0, 0, scale_.toDevice(size_.width()), scale_.toDevice(size_.height())));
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
  black_.reset();
  if (handlers_.closed) handlers_.closed();
}

void SaverSurface::blackOut() {
  if (viewport_ != nullptr) {
    // One pixel, stretched over the whole surface.
    if (blackPixel_ == nullptr && client_.singlePixels() != nullptr) {
      constexpr std::uint32_t FULL = std::numeric_limits<std::uint32_t>::max();
      blackPixel_ =
          wp_single_pixel_buffer_manager_v1_create_u32_rgba_buffer(client_.singlePixels(), 0, 0, 0, FULL);
      wl_buffer_add_listener(blackPixel_, &BLACK_LISTENER, &client_);
    }
    if (blackPixel_ == nullptr && !black_) {
      // Its middle pixel, rather than a pixel of its own: a compositor that
      // stretches with a filter samples a little past the pixel's edges,
      // and past a buffer's edge it finds nothing (sway 1.7 left the far
      // column of an 800-pixel output unlit so).
      black_ = newBuffer(QSize(3, 3));
      if (!black_) return;
      std::fill(black_->words(), black_->words() + 9, BLACK);
      wp_viewport_set_source(viewport_, wl_fixed_from_int(1), wl_fixed_from_int(1), wl_fixed_from_int(1),
                             wl_fixed_from_int(1));
    }
    wp_viewport_set_destination(viewport_, size_.width(), size_.height());
    attachBlack(blackPixel_ != nullptr ? blackPixel_ : black_->buffer());
    return;
  }
  // Without a viewport the black is as large as the surface, in its own
  // pixels: the compositor enlarges it to the device's, and black stays
  // black. The picture above it keeps the device's resolution.
  if (!black_ || black_->size() != size_) {
    black_ = newBuffer(size_);
    if (!black_) return;
    std::fill(black_->words(), black_->words() + size_.width() * size_.height(), BLACK);
  }
  attachBlack(black_->buffer());
}

void SaverSurface::attachBlack(wl_buffer* buffer) {
  wl_surface_attach(surface_, buffer, 0, 0);
  wl_surface_damage(surface_, 0, 0, size_.width(), size_.height());
  wl_surface_commit(surface_);
  if (!shown_ && client_.outputStays(outputId_)) {
    shown_ = true;
    client_.surfaceShown();
  }
}

void SaverSurface::present(const ChangedAreas& changed) {
  if (changed.empty() || picture_ == nullptr) return;
  // Changes that come before the first configure can be dropped, because that configure draws the
  // whole picture.
  if (!configured_ || closed_) return;
  draw(changed);
  client_.flush();
}

std::unique_ptr<ShmBuffer> SaverSurface::newBuffer(QSize size) {
  std::string problem;
  std::unique_ptr<ShmBuffer> buffer = ShmBuffer::create(client_.shm(), size, problem);
  if (!buffer) {
    std::fprintf(stderr, "tarvolin: %s\n", problem.c_str());
    return nullptr;
  }
  buffer->onReleased([this] { client_.bufferReleased(); });
  return buffer;
}

ShmBuffer* SaverSurface::freeBuffer() {
  for (const auto& buffer : buffers_)
    if (!buffer->busy()) return buffer.get();
  // The compositor still reads the one it has; a second lets this step go
  // out now rather than when that one comes back.
  if (buffers_.size() >= tunables::WAYLAND_BUFFERS_MAX) return nullptr;
  std::unique_ptr<ShmBuffer> buffer = newBuffer(pictureRect_.size());
  if (!buffer) return nullptr;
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
  const Picture picture = picture_();
  const QRect drawn = picture.retained != nullptr ? QRect(picture.at, picture.retained->size()) : QRect();
  const QRect wanted = scale_.onGrid(drawn);
  if (wanted != pictureRect_) return placePicture(wanted, picture);
  if (pictureRect_.isEmpty()) return;
  ChangedAreas local;
  for (const QRect& area : changed.areas()) {
    const QRect part = (area & pictureRect_).translated(-pictureRect_.topLeft());
    if (!part.isEmpty()) local.add(part);
  }
  if (local.empty()) return;
  for (const auto& buffer : buffers_) buffer->fallsBehind(local);
  ShmBuffer* target = freeBuffer();
  if (target == nullptr) {
    waiting_.add(changed);
    return;
  }
  fillIn(*target, local, picture);
  askForFrame();
  wl_surface_commit(pictureSurface_);
}

void SaverSurface::placePicture(const QRect& device, const Picture& picture) {
  // Moved or grown: new buffers of the new size, all of it drawn afresh.
  buffers_.clear();
  waiting_.clear();
  pictureRect_ = device;
  ShmBuffer* first = device.isEmpty() ? nullptr : freeBuffer();
  if (first == nullptr) {
    // Nothing drawn: the subsurface shows nothing until there is, and a
    // frame callback it asked for is not answered meanwhile.
    forgetFrame();
    wl_surface_attach(pictureSurface_, nullptr, 0, 0);
    wl_surface_commit(pictureSurface_);
    return;
  }
  // The new pixels and the new place show in the same frame: the
  // subsurface's commit waits for one of the black below, which carries
  // the move.
  wl_subsurface_set_sync(subsurface_);
  fillIn(*first, {}, picture);
  const QRect place = scale_.toSurface(device);
  if (pictureViewport_ != nullptr)
    wp_viewport_set_destination(pictureViewport_, place.width(), place.height());
  askForFrame();
  wl_surface_commit(pictureSurface_);
  wl_subsurface_set_position(subsurface_, place.x(), place.y());
  wl_surface_commit(surface_);
  wl_subsurface_set_desync(subsurface_);
}

void SaverSurface::fillIn(ShmBuffer& target, const ChangedAreas& changed, const Picture& picture) {
  static const QImage nothing;
  const QImage& retained = picture.retained != nullptr ? *picture.retained : nothing;
  const QRect whole(QPoint(0, 0), pictureRect_.size());
  const QPoint at = picture.at - pictureRect_.topLeft();
  for (const QRect& area : target.behind().areas())
    copyPicture(target.words(), whole.width(), area & whole, retained, at, BLACK);
  target.caughtUp();
  wl_surface_attach(pictureSurface_, target.buffer(), 0, 0);
  if (changed.empty()) {
    damage(pictureSurface_, whole);
  } else {
    for (const QRect& area : changed.areas()) damage(pictureSurface_, area);
  }
  target.attached();
}

void SaverSurface::askForFrame() {
  // On the picture's own surface, which every step commits.
  if (heartbeat_ == nullptr || pictureSurface_ == nullptr || frame_ != nullptr || !heartbeat_->due()) return;
  frame_ = wl_surface_frame(pictureSurface_);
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
  if (handlers_.moved) handlers_.moved(x * scale_.factor(), y * scale_.factor());
}

void SaverSurface::buttonPressed() {
  if (handlers_.clicked) handlers_.clicked();
}

void SaverSurface::keyPressed() {
  if (handlers_.keyed) handlers_.keyed();
}

}  // namespace platform
