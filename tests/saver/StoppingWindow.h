#pragma once

#include "fakes/Fakes.h"
#include "saver/SaverWindow.h"

// Stops the loop at a chosen pause, so the picture can be looked at there.
class StoppingWindow final : public SaverWindow {
 public:
  explicit StoppingWindow(int pausesToRun) : pausesLeft_(pausesToRun) {}
  void showWindow() override {}
  void openingEffects() override {}
  void refreshWindow() override {}
  void pauseWatching(int) override {
    if (pausesLeft_-- == 0) throw fakes::ProgramEnded{};
  }

 private:
  int pausesLeft_;
};
