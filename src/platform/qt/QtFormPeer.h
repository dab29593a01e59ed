#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CanvasSlot.h"
#include "platform/Form.h"
#include "platform/qt/ChangedAreas.h"

namespace platform {

class FormWidget;
class ImageCanvas;
class QtPlatform;
class X11WindowPixels;

// A form's window as a QWidget. Its events run the form's handlers, with
// pointer positions in the screen's pixels; a waiting pump looks at its
// quit flag after each dispatch of events.
class QtFormPeer final : public FormPeer {
 public:
  QtFormPeer(QtPlatform& platform, Form& form);
  ~QtFormPeer() override;

  void show() override;
  void hide() override;
  void refresh() override;
  bool isVisible() const override;

  void setStyle(WindowStyle style) override;
  void setCaption(std::string_view utf8) override;
  void setClientSizeTwips(int width, int height) override;
  void coverMonitor(const Monitor& monitor) override;
  ControlId addLabel(std::string_view caption, TwipsRect where) override;
  ControlId addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) override;
  void setFocus(ControlId control) override;

  // The client area as a retained image in the screen's device pixels, at
  // the monitor's scale: drawing lands there, and the window repaints the
  // changed parts from it.
  Canvas& canvas() override;

  QWidget& widget();
  const ImageCanvas* imageCanvas() const { return canvas_.get(); }
  ImageCanvas* imageCanvas() { return canvas_.get(); }
  // The controls in the order they were added.
  QWidget* control(ControlId id) const;

 private:
  friend class FormWidget;

  void exposed();
  // Checks the dialog's text against its font and gives its window the
  // hints the window manager reads on mapping it.
  void prepareDialog();
  // A saver screen sends its pixels to its X window itself, where the
  // display allows, rather than through Qt's repaints.
  void sendOwnPixels();
  void sendPending();
  void sendPixels(const QRegion& region, bool clearOutside);
  void sendArea(const QRect& part, bool clearOutside);

  QtPlatform& platform_;
  Form& form_;
  std::unique_ptr<FormWidget> widget_;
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
  bool settles_ = false;
  std::optional<WindowStyle> style_;
  std::string caption_;
  bool dialogPrepared_ = false;
  bool watched_ = false;
  // The monitor a saver screen covers: its canvas has the monitor's device
  // size and scale.
  std::optional<Monitor> monitor_;
  // A saver screen placed on its monitor past the window manager, rather
  // than made full screen by it.
  bool placedByItself_ = false;
  std::vector<QWidget*> controls_;
  QWidget* lastFocusable_ = nullptr;
  // The saver screen that holds the keyboard and the pointer takes them once
  // it is first exposed, as an X11 screen saver does, so every input
  // reaches it.
  bool takesInput_ = false;
  bool grabbed_ = false;
};

}  // namespace platform
