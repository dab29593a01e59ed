#pragma once

// The saver in a headless sway of the test's own, with input from a
// virtual pointer and keyboard. It reaches the session natively, with only
// WAYLAND_DISPLAY, or through Xwayland, with only DISPLAY.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Picture.h"
#include "SessionSaver.h"
#include "support/wayland/SwayCompositor.h"

namespace e2e {

// Whether the saver covers the whole of a capture in black at its edges.
inline bool coveredBlack(const support::Image& image) {
  return litEdges(image, support::Rect{0, 0, image.width, image.height}).empty();
}

// How many pixels of a capture show a colour: a panel's, along its rows.
int pixelsOf(const support::Image& image, std::uint32_t colour);

// The round's frame's outer size in layout pixels: 15 to 515, both ends
// drawn.
inline constexpr int FRAME_OUTER = FRAME_SPAN + 1;
// The frame's outer box in a capture: the bounding box of its colour.
std::optional<support::Rect> frameIn(const support::Image& shot);
// Of the factor x factor blocks (on the output's pixel grid) that hold ink
// in `area`, the share whose pixels are not all the same: none for a
// picture drawn at a factor's lower resolution and enlarged by the
// compositor.
double unevenBlocks(const support::Image& shot, const support::Rect& area, int factor);

class SwaySaverTest : public testing::Test {
 protected:
  SwaySaverTest(Route route, const support::SwayCompositor::Setup& setup);
  // A failed test keeps sway's log among the artifacts: its runtime dir
  // goes with it.
  void TearDown() override;

  Process::Setup saverSetup(const std::vector<std::string>& args = {"/s"});
  // `/s`, with `extra` added to the session's environment.
  std::unique_ptr<Process> startSaver(const std::map<std::string, std::string>& extra = {}) {
    Process::Setup run = saverSetup();
    for (const auto& [name, value] : extra) run.env[name] = value;
    return std::make_unique<Process>(run);
  }

  support::Rect outputRect(const std::string& name);
  // Polls the area until the saver covers it in black.
  testing::AssertionResult covers(Process& program, const support::Rect& area);
  void moveAsAMouseDoes() { e2e::moveAsAMouseDoes(input); }
  // Debian 12's sway, which stacks and hands out the pointer unlike later
  // ones.
  bool swayIs17();

  support::TempDir logs;
  support::SwayCompositor sway;
  support::WaylandInput input;

 private:
  Route route_;
  int runs_ = 0;
};

}  // namespace e2e
