#pragma once

#include <functional>

#include "platform/Form.h"
#include "platform/Monitors.h"
#include "platform/Platform.h"

// A black window over one monitor other than the saver's own, so no part of
// the desktop stays readable. Its input counts as input on the saver: it
// hands each event on, with pointer positions made global.
class CoverWindow final : public platform::Form {
 public:
  struct Handlers {
    std::function<void()> click;
    std::function<void()> keyDown;
    // On the desktop's layout (platform::toDesktop).
    std::function<void(float globalX, float globalY)> mouseMove;
  };

  CoverWindow(platform::Platform& platform, const platform::Monitor& monitor, Handlers handlers);

  void Form_Click() override;
  void Form_KeyDown(int keyCode, int shift) override;
  void Form_MouseMove(int button, int shift, float x, float y) override;

  const platform::Monitor& monitor() const { return monitor_; }
  // Its monitor changed its place, size or scale: the window is made anew
  // over it, at its device size and scale.
  void follow(const platform::Monitor& monitor);

 private:
  platform::Monitor monitor_;
  Handlers handlers_;
};

// What every window of the saver is: black, without a border, above
// everything, not in the taskbar, and covering its whole monitor.
void setUpSaverWindow(platform::Form& form, const platform::Monitor& monitor);
