#pragma once

// What the round loop needs of the saver's window.
class SaverWindow {
 public:
  virtual ~SaverWindow() = default;
  virtual void showWindow() = 0;
  virtual void openingEffects() = 0;
  virtual void refreshWindow() = 0;
  // Lets input in for `count` pumps; does not return once a quit is asked.
  virtual void pauseWatching(int count) = 0;
};
