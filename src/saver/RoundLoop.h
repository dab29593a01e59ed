#pragma once

#include "platform/Canvas.h"
#include "platform/Random.h"
#include "saver/Contest.h"
#include "saver/ContestView.h"
#include "saver/SaverWindow.h"

// The saver's main loop: opens the saver, then plays round after round. The
// only way out is a quit seen inside a pause, which ends the program.
class RoundLoop {
 public:
  RoundLoop(SaverWindow& window, platform::Canvas& canvas, platform::Random& random, float screenWidth,
            float screenHeight);

  [[noreturn]] void run();
  void playRound();
  void playStep();
  // Whether the window moved to another screen in the last pause, which
  // it left cleared: the next round is laid out on that screen.
  bool movedAway();

  const Contest& contest() const { return contest_; }
  const ContestView& view() const { return view_; }

 private:
  SaverWindow& window_;
  platform::Canvas& canvas_;
  platform::Random& random_;
  Contest contest_;
  ContestView view_;
};
