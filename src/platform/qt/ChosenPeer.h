#pragma once

#include <functional>
#include <memory>

#include "platform/Form.h"

namespace platform {

// A form's window on Linux: a saver screen is the backend's own, anything
// else Qt's dialog. Which it is, the form's style says, which every form
// sets first; a form that sets none is a dialog.
class ChosenPeer final : public FormPeer {
 public:
  using MakePeer = std::function<std::unique_ptr<FormPeer>()>;
  ChosenPeer(MakePeer saverScreen, MakePeer dialog)
      : saverScreen_(std::move(saverScreen)), dialog_(std::move(dialog)) {}

  void show() override { chosen().show(); }
  void hide() override { chosen().hide(); }
  void refresh() override { chosen().refresh(); }
  bool isVisible() const override { return chosen_ && chosen_->isVisible(); }

  void setStyle(WindowStyle style) override {
    if (!chosen_) chosen_ = style == WindowStyle::SaverScreen ? saverScreen_() : dialog_();
    chosen_->setStyle(style);
  }
  void setCaption(std::string_view utf8) override { chosen().setCaption(utf8); }
  void setClientSizeTwips(int width, int height) override { chosen().setClientSizeTwips(width, height); }
  void coverMonitor(const Monitor& monitor) override { chosen().coverMonitor(monitor); }
  ControlId addLabel(std::string_view caption, TwipsRect where) override {
    return chosen().addLabel(caption, where);
  }
  ControlId addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) override {
    return chosen().addButton(caption, where, std::move(onClick));
  }
  void setFocus(ControlId control) override { chosen().setFocus(control); }
  Canvas& canvas() override { return chosen().canvas(); }

  // The peer chosen: a dialog's where no style came first.
  FormPeer& chosen() {
    if (!chosen_) chosen_ = dialog_();
    return *chosen_;
  }

 private:
  MakePeer saverScreen_;
  MakePeer dialog_;
  std::unique_ptr<FormPeer> chosen_;
};

}  // namespace platform
