#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Form.h"
#include "platform/Monitors.h"
#include "platform/Platform.h"
#include "saver/CoverWindow.h"
#include "saver/SaverWindow.h"

// The saver screen: a borderless black window over the whole screen that
// plays the contest and turns any click, key or pointer movement into a quit.
class Form1 final : public platform::Form, public SaverWindow {
 public:
  // `quitRequested` belongs to the caller, which shares it with the handlers.
  Form1(bool& quitRequested, platform::Platform& platform);

  // Runs the whole saver; never returns.
  void Form_Load() override;
  void Form_Click() override;
  void Form_KeyDown(int keyCode, int shift) override;
  void Form_MouseMove(int button, int shift, float x, float y) override;
  // Puts the desktop back as it was found, then ends the program.
  void Form_Unload(int& cancel) override;

  void showWindow() override;
  void openingEffects() override;
  void refreshWindow() override;
  void pauseWatching(int count) override;
  std::optional<platform::LayoutSize> takeMove() override { return std::exchange(moved_, std::nullopt); }
  [[noreturn]] void closeSaver();

  // The monitor the contest plays on: the primary one when the saver opened;
  // after the one it played on went, the primary one if it is there, else
  // the one at the top left of the layout.
  const platform::Monitor& monitor() const { return monitor_; }
  // False while the desktop has no monitor at all: the contest sleeps.
  bool onMonitor() const { return onMonitor_; }
  // The black windows over the other monitors, one a monitor.
  const std::vector<std::unique_ptr<CoverWindow>>& covers() const { return covers_; }
  void coverOther(const platform::Monitor& monitor);
  void uncover(const platform::Monitor& monitor);
  // A monitor went: its cover with it, or, if the contest played there,
  // the contest moves (see followDesktop).
  void monitorGone(const platform::Monitor& monitor);
  // Makes the windows fit the desktop as it is now, less the monitor that
  // is `going`: one cover over every monitor but the contest's, each at its
  // monitor's device size. Where the contest's monitor went or changed its
  // place, size or scale, the contest moves there (or to the next, see
  // monitor()) and starts a new round on a cleared picture.
  void followDesktop(std::optional<int> going = std::nullopt);

  int firstMouseX() const { return firstMouseX_; }
  int firstMouseY() const { return firstMouseY_; }

 private:
  bool& quitRequested_;
  platform::Platform& platform_;
  void moveTo(const platform::Monitor& to);

  platform::Monitor monitor_;
  bool onMonitor_ = true;
  // (0, 0) means no pointer position has been seen yet.
  int firstMouseX_ = 0;
  int firstMouseY_ = 0;
  // The first position as it came, before rounding: as the contest moves,
  // it is carried over to the new monitor's pixels from this, so that a
  // position the pointer holds rounds there as it does on the desktop.
  double firstExactX_ = 0;
  double firstExactY_ = 0;
  std::vector<std::unique_ptr<CoverWindow>> covers_;
  std::optional<platform::LayoutSize> moved_;
  // Raised as the window moves, to end the pause it moved in.
  bool moving_ = false;
};
