#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CanvasSlot.h"
#include "platform/Form.h"

namespace platform {

class BeforeSleep;
class DialogWindows;
class FormWidget;
class ImageCanvas;

// A dialog's window in Qt Widgets, with its labels and buttons, on X11
// and on Wayland alike. `windows`, where the display server has more to
// say than Qt, gives the window its hints and tells of its end at another
// client's hands.
class QtDialogPeer final : public FormPeer {
 public:
  QtDialogPeer(Form& form, BeforeSleep& beforeSleep, DialogWindows* windows);
  ~QtDialogPeer() override;

  void show() override;
  void hide() override;
  void refresh() override;
  bool isVisible() const override;

  void setStyle(WindowStyle style) override;
  void setCaption(std::string_view utf8) override;
  void setClientSizeTwips(int width, int height) override;
  // A dialog stays where the window manager puts it.
  void coverMonitor(const Monitor&) override {}
  ControlId addLabel(std::string_view caption, TwipsRect where) override;
  ControlId addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) override;
  void setFocus(ControlId control) override;

  // The client area as a retained image in the screen's device pixels:
  // drawing lands there, and the window repaints the changed parts from it.
  Canvas& canvas() override;

  QWidget& widget();
  const ImageCanvas* imageCanvas() const { return canvas_.get(); }
  // The controls in the order they were added.
  QWidget* control(ControlId id) const;

 private:
  // Checks the dialog's text against its font and gives its window the
  // hints the window manager reads on mapping it.
  void prepareDialog();

  Form& form_;
  DialogWindows* windows_;
  std::unique_ptr<FormWidget> widget_;
  std::unique_ptr<ImageCanvas> canvas_;
  CanvasSlot drawing_;
  std::optional<WindowStyle> style_;
  std::string caption_;
  bool dialogPrepared_ = false;
  bool watched_ = false;
  std::vector<QWidget*> controls_;
  QWidget* lastFocusable_ = nullptr;
};

}  // namespace platform
