#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Form.h"

namespace platform {

class FormWidget;
class ImageCanvas;
class QtPlatform;

// A form's window as a QWidget. Its events run the form's handlers, with
// pointer positions in the screen's pixels; after each handler the platform
// lets a waiting pump look at its quit flag.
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

  // The client area as a retained image in the screen's pixels: drawing
  // lands there, and the window repaints the changed parts from it.
  Canvas& canvas() override;

  QWidget& widget();
  const ImageCanvas* imageCanvas() const { return canvas_.get(); }
  // The controls in the order they were added.
  QWidget* control(ControlId id) const;

 private:
  friend class FormWidget;

  // Runs one handler, then tells the platform.
  template <typename Handler>
  void dispatch(Handler&& handler);
  void exposed();

  QtPlatform& platform_;
  Form& form_;
  std::unique_ptr<FormWidget> widget_;
  std::unique_ptr<ImageCanvas> canvas_;
  std::optional<WindowStyle> style_;
  std::optional<PixelRect> monitorArea_;
  std::vector<QWidget*> controls_;
  QWidget* lastFocusable_ = nullptr;
  // The saver screen that holds the keyboard and the pointer takes them once
  // it is first exposed, as an X11 screen saver does, so every input
  // reaches it.
  bool takesInput_ = false;
  bool grabbed_ = false;
};

}  // namespace platform
