#include "platform/wayland/WaylandFormPeer.h"

#include <vector>

#include "platform/qt/ImageCanvas.h"
#include "platform/wayland/SaverSurface.h"
#include "platform/wayland/WaylandPlatform.h"

namespace platform {
WaylandSaverPeer::WaylandSaverPeer(WaylandPlatform& platform, Form& form)
    : platform_(platform), form_(form) {}

WaylandSaverPeer::~WaylandSaverPeer() {
  settleOnSleep_.end();
  sendOnSleep_.end();
}

Canvas& WaylandSaverPeer::canvas() {
  if (!canvas_) {
    platform_.startQt();
    makeCanvas();
    // A step's drawing goes out as the pause after it begins: one commit a
    // step, whatever it drew.
    settleOnSleep_ = platform_.beforeSleep().add(BeforeSleep::Stage::Settle, [this] { canvas_->settle(); });
    sendOnSleep_ = platform_.beforeSleep().add(BeforeSleep::Stage::Send, [this] { refresh(); });
  }
  return drawing_;
}

void WaylandSaverPeer::makeCanvas() {
  const QSize size = monitor_ ? QSize(monitor_->area.width, monitor_->area.height) : QSize();
  // At the output's own resolution: the compositor shows its pixels one
  // to one, never enlarged.
  canvas_ = std::make_unique<ImageCanvas>(size, monitor_ ? monitor_->scale : 1.0, QColor(Qt::black),
                                          [this](const QRect& area) { changed_.add(area); });
  drawing_.seat(*canvas_);
  changed_.clear();
}

void WaylandSaverPeer::coverMonitor(const Monitor& monitor) {
  const bool rescaled = monitor_ && monitor_->scale != monitor.scale;
  monitor_ = monitor;
  if (!canvas_) return;
  // Another scale is another canvas: its font, glyph masks and pixels are
  // all of the old one's resolution.
  if (rescaled)
    makeCanvas();
  else
    canvas_->resize(QSize(monitor.area.width, monitor.area.height));
}

void WaylandSaverPeer::show() {
  if (surface_) return;
  WaylandClient& client = platform_.client();
  const WaylandClient::Output* output = monitor_ ? client.outputById(monitor_->id) : nullptr;
  if (output == nullptr) {
    const std::vector<const WaylandClient::Output*> outputs = client.outputs();
    if (outputs.empty()) return;
    output = outputs.front();
  }
  // The screen that plays shows the picture; the others only go black.
  std::function<Picture()> picture;
  if (canvas_)
    picture = [this] {
      canvas_->settle();
      const QRect retained = canvas_->retainedArea();
      return Picture{retained.isEmpty() ? nullptr : &canvas_->image(), retained.topLeft()};
    };
  SaverSurface::Handlers handlers;
  handlers.moved = [this](double x, double y) {
    form_.Form_MouseMove(0, 0, static_cast<float>(x), static_cast<float>(y));
  };
  handlers.clicked = [this] { form_.Form_Click(); };
  handlers.keyed = [this] { form_.Form_KeyDown(0, 0); };
  const bool plays = picture != nullptr;
  surface_ = std::make_unique<SaverSurface>(client, *output, output->deviceScale(), std::move(picture),
                                            std::move(handlers));
  // Only the surface that plays tells whether the contest is seen.
  if (plays) surface_->beatWith(platform_.heartbeat());
  changed_.clear();
}

void WaylandSaverPeer::hide() {
  surface_.reset();
}

void WaylandSaverPeer::refresh() {
  if (!canvas_) return;
  // What the canvas held back lands now, and says what it touched.
  canvas_->settle();
  // Without a surface the gathered areas are dropped, not kept for a later one.
  if (surface_ && !changed_.empty()) surface_->present(changed_);
  changed_.clear();
}

}  // namespace platform
