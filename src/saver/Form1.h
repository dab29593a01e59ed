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

  // The monitor the contest plays on: the primary one when the saver opened,
  // and the one at the top left after the monitor it played on went.
  const platform::Monitor& monitor() const { return monitor_; }
  // The black windows over the other monitors, one a monitor.
  const std::vector<std::unique_ptr<CoverWindow>>& covers() const { return covers_; }
  void coverOther(const platform::Monitor& monitor);
  void uncover(const platform::Monitor& monitor);
  // A monitor went: its cover with it, or, if the contest played there,
  // the contest moves to the one now at the top left.
  void monitorGone(const platform::Monitor& monitor);

  int firstMouseX() const { return firstMouseX_; }
  int firstMouseY() const { return firstMouseY_; }

 private:
  bool& quitRequested_;
  platform::Platform& platform_;
  platform::Monitor monitor_;
  // (0, 0) means no pointer position has been seen yet.
  int firstMouseX_ = 0;
  int firstMouseY_ = 0;
  std::vector<std::unique_ptr<CoverWindow>> covers_;
  std::optional<platform::LayoutSize> moved_;
};
