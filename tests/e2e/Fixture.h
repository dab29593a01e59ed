#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Basics.h"
#include "Harness.h"

namespace e2e {

// What a failed check prints about a run: its state, its stderr and what is
// on the screen.
std::string report(Process& program, Desktop& desktop);

testing::AssertionResult endsWithStatusZero(Process& program, Desktop& desktop,
                                            Millis timeout = EXIT_TIMEOUT);
// Still alive after `span` without input.
testing::AssertionResult keepsRunning(Process& program, Desktop& desktop, Millis span);

// The saver's picture once a whole round's first frame is on the screen.
struct Contest {
  Image shot;
  Rect frame;
};
// The whole picture of a round around its frame: it starts 15 px left of and
// above the frame, 700 x 530, and the last scoreboard line's text reaches
// 15 px lower. At a scale those are layout pixels, each edge within a device
// pixel of its product.
inline Rect pictureOf(const Rect& frame, double scale = 1) {
  if (scale == 1) return {frame.x - 15, frame.y - 15, 700, 545};
  const auto device = [scale](double layout) { return static_cast<int>(std::ceil(layout * scale)); };
  return {frame.x - device(15) - 1, frame.y - device(15) - 1, device(700) + 2, device(545) + 2};
}
// Polls the screen until one frame is drawn, then takes a shot of the whole
// first picture. Empty, with `problem` saying why, if none comes in time.
// On a screen at another scale the frame is sought at that scale.
std::optional<Contest> waitForContest(Desktop& desktop, Process& program, std::string& problem,
                                      double scale = 1);

// The button row of a message box: the lowest band of drawn rows, under the
// message; its ink outlines the OK button. Empty if there is none.
std::optional<Rect> findButton(const Image& box);

// Each test gets its own X server, so tests may run side by side.
class DesktopTest : public testing::Test {
 protected:
  explicit DesktopTest(Desktop::Size screen = {}) : desktop(screen) {}

  std::optional<WindowInfo> waitForWindow(Process& program, const std::string& title) {
    return desktop.x().waitForWindow(title, MAP_TIMEOUT, &program);
  }
  // A shot of the window once its light background is drawn.
  Image waitUntilPainted(const WindowInfo& window);

  Desktop desktop;
};

}  // namespace e2e
