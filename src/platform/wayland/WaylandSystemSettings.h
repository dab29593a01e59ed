#pragma once

#include "platform/SystemSettings.h"
#include "platform/wayland/WaylandClient.h"

namespace platform {

// On Wayland the pointer's image is the surface's to set while the pointer
// is over it, so hiding it is ours alone and ends with our surfaces. There
// is no screen-saver setting for a client to mark: the compositor's own
// idle timers and power saving run on as the user set them, so nothing is
// changed and nothing needs putting back.
class WaylandSystemSettings final : public SystemSettings {
 public:
  explicit WaylandSystemSettings(WaylandClient& client) : client_(client) {}

  int showCursor(bool show) override {
    count_ += show ? 1 : -1;
    client_.hidePointer(count_ < 0);
    return count_;
  }
  void rememberScreenSaver() override {}
  void activateScreenSaver() override {}
  void restoreScreenSaver() override {}

 private:
  WaylandClient& client_;
  int count_ = 0;
};

}  // namespace platform
