#pragma once

#include <optional>

#include "platform/SystemSettings.h"

namespace platform::win32 {

// The pointer and the screen-saver-active flag, through user32 itself.
// Changes are made for the current logon only: nothing reaches the user's
// stored profile.
class Win32SystemSettings final : public SystemSettings {
 public:
  int showCursor(bool show) override;
  void rememberScreenSaver() override;
  void activateScreenSaver() override;
  void restoreScreenSaver() override;

 private:
  std::optional<bool> wasActive_;
};

}  // namespace platform::win32
