/*
 * Covers one monitor and passes its input to the handlers. Pointer pixels become desktop positions
 * through the stored monitor, so that copy must match where the window stands.
 */
#include "saver/CoverWindow.h"

void setUpSaverWindow(platform::Form& form, const platform::Monitor& monitor) {
  form.setStyle(platform::WindowStyle::SaverScreen);
  form.setCaption("Form1");
  form.coverMonitor(monitor);
}

CoverWindow::CoverWindow(platform::Platform& platform, const platform::Monitor& monitor, Handlers handlers)
    : Form(platform), monitor_(monitor), handlers_(std::move(handlers)) {
  setUpSaverWindow(*this, monitor);
}

void CoverWindow::Form_Click() {
  handlers_.click();
}

void CoverWindow::Form_KeyDown(int, int) {
  handlers_.keyDown();
}

void CoverWindow::Form_MouseMove(int, int, float x, float y) {
  const platform::DesktopPoint at = platform::toDesktop(monitor_, x, y);
  handlers_.mouseMove(static_cast<float>(at.x), static_cast<float>(at.y));
}

void CoverWindow::follow(const platform::Monitor& monitor) {
  // An unchanged monitor returns here, so the window is not hidden and shown again for nothing.
  if (monitor == monitor_) return;
  monitor_ = monitor;
  hide();
  coverMonitor(monitor);
  show();
}
