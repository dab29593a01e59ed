#pragma once

#include <memory>
#include <optional>

#include "platform/CanvasSlot.h"
#include "platform/Form.h"
#include "platform/qt/BeforeSleep.h"
#include "platform/qt/ChangedAreas.h"
#include "platform/x11/X11PointerMoves.h"

class QRegion;
class QWidget;

namespace platform {

class ImageCanvas;
class X11Platform;
class X11SaverWidget;
class X11WindowPixels;

// A saver screen on X11: a borderless black Qt window over its monitor,
// above every other, whose retained canvas goes to the X window itself
// (X11WindowPixels) where the display allows, and through Qt's repaints
// where it does not. The first one shown takes the keyboard and the
// pointer once exposed; one that another client destroys or takes off the
// screen ends the saver.
class X11SaverPeer final : public FormPeer {
 public:
  X11SaverPeer(X11Platform& platform, Form& form);
  ~X11SaverPeer() override;

  void show() override;
  void hide() override;
  void refresh() override;
  bool isVisible() const override;

  void setStyle(WindowStyle style) override;
  void setCaption(std::string_view utf8) override;
  void setClientSizeTwips(int width, int height) override;
  void coverMonitor(const Monitor& monitor) override;
  // A saver screen has no controls.
  ControlId addLabel(std::string_view, TwipsRect) override { return -1; }
  ControlId addButton(std::string_view, TwipsRect, std::function<void()>) override { return -1; }
  void setFocus(ControlId) override {}

  // The monitor's picture as a retained image in its device pixels, at its
  // scale.
  Canvas& canvas() override;

  QWidget& widget();
  const ImageCanvas* imageCanvas() const { return canvas_.get(); }
  ImageCanvas* imageCanvas() { return canvas_.get(); }

 private:
  friend class X11SaverWidget;

  void exposed();
  // The saver screen sends its pixels to its X window itself, where the
  // display allows, rather than through Qt's repaints.
  void sendOwnPixels();
  void sendPending();
  void sendPixels(const QRegion& region, bool clearOutside);
  void sendArea(const QRect& part, bool clearOutside);

  X11Platform& platform_;
  Form& form_;
  std::unique_ptr<X11SaverWidget> widget_;
  std::unique_ptr<X11WindowPixels> pixels_;
  bool ownPixelsTried_ = false;
  // Hidden, with the unmap still to go out.
  bool unmapPending_ = false;
  // What changed since the pixels last went out, in the window's pixels.
  ChangedAreas pending_;
  // Declared after pixels_, so it goes first and hands its buffers back
  // while the window is still there.
  std::unique_ptr<ImageCanvas> canvas_;
  // What the form draws on: the canvas of the monitor's scale of the time.
  CanvasSlot drawing_;
  bool watched_ = false;
  // The monitor a saver screen covers: its canvas has the monitor's device
  // size and scale.
  std::optional<Monitor> monitor_;
  // Placed on its monitor past the window manager, rather than made full
  // screen by it.
  bool placedByItself_ = false;
  // Which of the pointer's events are moves on this server.
  X11PointerMoves pointerMoves_;
  // The saver screen that holds the keyboard and the pointer takes them once
  // it is first exposed, as an X11 screen saver does, so every input
  // reaches it.
  bool takesInput_ = false;
  bool grabbed_ = false;
  BeforeSleep::Registration settleOnSleep_;
  BeforeSleep::Registration sendOnSleep_;
};

}  // namespace platform
