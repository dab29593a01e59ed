/*
 * Passes a form's calls on to its peer, which does the window work, and runs the handlers that go
 * with loading and unloading. Loading runs Form_Load but shows nothing; show() is a separate call.
 */
#include "platform/Form.h"

#include "platform/Platform.h"

namespace platform {

// The derived form is not built yet at this point, so a handler run from createFormPeer would be
// the base version.
Form::Form(Platform& platform) : peer_(platform.createFormPeer(*this)) {}

Form::~Form() = default;

void Form::load() {
  Form_Load();
}

void Form::show() {
  peer_->show();
}

void Form::hide() {
  peer_->hide();
}

void Form::unload() {
  int cancel = 0;
  Form_Unload(cancel);
  // Any nonzero value keeps the window up. Hiding leaves the peer in place, so show() can follow.
  if (cancel == 0) peer_->hide();
}

void Form::refresh() {
  peer_->refresh();
}

bool Form::isVisible() const {
  return peer_->isVisible();
}

void Form::setStyle(WindowStyle style) {
  peer_->setStyle(style);
}

void Form::setCaption(std::string_view utf8) {
  peer_->setCaption(utf8);
}

void Form::setClientSizeTwips(int width, int height) {
  peer_->setClientSizeTwips(width, height);
}

void Form::coverMonitor(const Monitor& monitor) {
  peer_->coverMonitor(monitor);
}

ControlId Form::addLabel(std::string_view caption, TwipsRect where) {
  return peer_->addLabel(caption, where);
}

ControlId Form::addButton(std::string_view caption, TwipsRect where, std::function<void()> onClick) {
  return peer_->addButton(caption, where, std::move(onClick));
}

void Form::setFocus(ControlId control) {
  peer_->setFocus(control);
}

Canvas& Form::canvas() {
  return peer_->canvas();
}

void Form::Form_KeyDown(int, int) {}
void Form::Form_MouseMove(int, int, float, float) {}
void Form::Form_Unload(int&) {}

}  // namespace platform
