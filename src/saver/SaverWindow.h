#pragma once

#include <optional>

#include "platform/Monitors.h"

// What the round loop needs of the saver's window.
class SaverWindow {
 public:
  virtual ~SaverWindow() = default;
  virtual void showWindow() = 0;
  virtual void openingEffects() = 0;
  virtual void refreshWindow() = 0;
  // Lets input in for `count` pumps; does not return once a quit is asked.
  virtual void pauseWatching(int count) = 0;
  // The size of the screen the window moved to, cleared, since the last
  // call: the monitor it played on went. Empty while it stays, as a window
  // that never moves always does.
  virtual std::optional<platform::LayoutSize> takeMove() { return std::nullopt; }
};
