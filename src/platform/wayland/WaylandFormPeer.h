#pragma once

#include <QRect>
#include <memory>
#include <optional>

#include "platform/CanvasSlot.h"
#include "platform/Form.h"
#include "platform/qt/BeforeSleep.h"
#include "platform/qt/ChangedAreas.h"

namespace platform {

class ImageCanvas;
class SaverSurface;
class WaylandPlatform;

// A saver screen as a surface of our own on the compositor: its picture is
// a retained canvas, and each refresh sends only what changed since the
// last.
class WaylandSaverPeer final : public FormPeer {
 public:
  WaylandSaverPeer(WaylandPlatform& platform, Form& form);
  ~WaylandSaverPeer() override;

  void show() override;
  void hide() override;
  void refresh() override;
  bool isVisible() const override { return surface_ != nullptr; }

  void setStyle(WindowStyle) override {}
  void setCaption(std::string_view) override {}
  void setClientSizeTwips(int, int) override {}
  void coverMonitor(const Monitor& monitor) override;
  // A saver screen has no controls.
  ControlId addLabel(std::string_view, TwipsRect) override { return -1; }
  ControlId addButton(std::string_view, TwipsRect, std::function<void()>) override { return -1; }
  void setFocus(ControlId) override {}

  Canvas& canvas() override;

 private:
  void makeCanvas();

  WaylandPlatform& platform_;
  Form& form_;
  std::optional<Monitor> monitor_;
  std::unique_ptr<ImageCanvas> canvas_;
  // What the form draws on: the canvas of the monitor's scale of the time.
  CanvasSlot drawing_;
  ChangedAreas changed_;
  std::unique_ptr<SaverSurface> surface_;
  BeforeSleep::Registration settleOnSleep_;
  BeforeSleep::Registration sendOnSleep_;
};

}  // namespace platform
