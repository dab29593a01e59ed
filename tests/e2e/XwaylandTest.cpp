// The saver on a Wayland desktop through Xwayland: a headless sway, real
// pointer input from a virtual pointer, and the saver run as the session's
// user, as an idle tool of that session would start it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Fixture.h"
#include "SwaySaver.h"
#include "support/wayland/TestSurfaces.h"

namespace e2e {
namespace {

using e2e::PrintTo;
using support::WaylandInput;

constexpr std::uint32_t PANEL = 0xEECC00;
// evdev's code.
constexpr std::uint32_t KEY_X = 45;

class Xwayland : public SwaySaverTest {
 protected:
  Xwayland() : SwaySaverTest(Route::Xwayland, {.width = 1280, .height = 1024}), x(sway.xDisplay()) {}

  // The saver's window up on Xwayland and shown by sway, then a while
  // without input. Only once sway shows the window does Xwayland hear of the
  // pointer over it: a move before that, which a loaded machine can leave
  // time for, comes before the saver and does not end it.
  testing::AssertionResult staysUp(Process& program) {
    const auto window = x.waitForWindow(SAVER_TITLE, MAP_TIMEOUT, &program);
    if (!window)
      return testing::AssertionFailure()
             << "no saver window on " << sway.xDisplay() << ": " << program.stderrText();
    if (testing::AssertionResult shown = coversOutput(program, "HEADLESS-1"); !shown) return shown;
    return e2e::staysUp(program);
  }

  // covers() on the output, and where it fails, where the saver's X
  // windows and sway's outputs were, which tells which window went where.
  testing::AssertionResult coversOutput(Process& program, const std::string& output) {
    testing::AssertionResult covered = covers(program, outputRect(output));
    if (covered) return covered;
    covered << "; mapped X windows:";
    for (const WindowInfo& window : x.mappedWindows()) covered << " " << window;
    covered << "; sway's outputs:";
    for (const support::SwayOutput& shown : sway.outputs())
      covered << " " << shown.name << (shown.focused ? " (focused) " : " ") << shown.rect;
    return covered;
  }

  testing::AssertionResult endsOnAMove(Process& program) {
    moveAsAMouseDoes();
    return endsWithZero(program, "a pointer move");
  }

  XClient x;
};

// Xwayland learns where the pointer is only over one of its own windows:
// after a move over the bare desktop, the saver's window first hears of the
// pointer at the stale place, then of a move to the real one.
TEST_F(Xwayland, TwentyStartsAfterThePointerMovedElsewhereNoneEndsByItself) {
  constexpr int STARTS = 20;
  int selfQuits = 0;
  for (int start = 0; start < STARTS; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    input.moveTo(100 + 53 * start, 100 + 41 * start);
    auto program = startSaver();
    const testing::AssertionResult stayed = staysUp(*program);
    if (!stayed) {
      ++selfQuits;
      ADD_FAILURE() << stayed.message();
      program->kill();
      continue;
    }
    EXPECT_TRUE(endsOnAMove(*program));
  }
  printFigure("self-quits through Xwayland, of 20 starts", selfQuits, "");
}

// On a Wayland session Qt would take its Wayland plugin where one is
// installed (Debian's qt6-wayland is), even with only DISPLAY to go by. The
// saver started so goes through X: there it can hide the pointer, and its
// one-copy key is the X display's.
TEST_F(Xwayland, OnAWaylandSessionTheSaverStillGoesThroughXAndHidesThePointer) {
  input.moveTo(640, 512);
  auto program = startSaver({{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "sway"}});
  ASSERT_TRUE(staysUp(*program));
  EXPECT_TRUE(x.pointerHidden());
  auto second = startSaver({{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "sway"}});
  const std::optional<ExitStatus> status = second->waitExit(EXIT_TIMEOUT);
  ASSERT_TRUE(status) << "a second copy went on running";
  EXPECT_TRUE(status->exitedZero()) << *status;
  EXPECT_TRUE(endsOnAMove(*program));
  EXPECT_FALSE(x.pointerHidden());
}

// With one output, the saver's window is full screen there, above the
// panels of the top layer.
TEST_F(Xwayland, CoversTheOutputAndAPanelOnTheTopLayer) {
  support::LayerBar panel(
      sway.waylandSocket(),
      {.colour = PANEL, .layer = support::Layer::Top, .output = "HEADLESS-1", .height = 30});
  input.moveTo(640, 512);
  auto program = startSaver();
  ASSERT_TRUE(coversOutput(*program, "HEADLESS-1"));
  EXPECT_EQ(pixelsOf(sway.capture(false, support::Rect{0, 0, 1280, 30}), PANEL), 0)
      << "the panel still shows over the saver";
  EXPECT_TRUE(staysUp(*program));
  EXPECT_TRUE(endsOnAMove(*program));
}

// Xwayland has one X screen over all outputs, and sway puts every
// full-screen X window on the output that has the focus: each of the
// saver's windows must still cover its own output, one plugged in while it
// runs too, and the panels on the top layer.
TEST_F(Xwayland, CoversEveryOutputAndAPanelOnTheTopLayer) {
  const std::string second = sway.addOutput(800, 600);
  std::optional<support::LayerBar> panel;
  // sway 1.7 draws the top layer over every X window that is not full
  // screen.
  if (!swayIs17())
    panel.emplace(sway.waylandSocket(),
                  support::LayerBar::Setup{
                      .colour = PANEL, .layer = support::Layer::Top, .output = second, .height = 30});
  input.moveTo(640, 512);
  auto program = startSaver();
  ASSERT_TRUE(coversOutput(*program, "HEADLESS-1"));
  ASSERT_TRUE(coversOutput(*program, second));
  const std::string third = sway.addOutput(640, 480, false);
  EXPECT_TRUE(coversOutput(*program, third));
  EXPECT_TRUE(staysUp(*program));
  for (const support::SwayWindow& window : sway.windows())
    EXPECT_NE(window.name, SAVER_TITLE) << "a window of the saver's went to sway's tree";
  EXPECT_TRUE(endsOnAMove(*program));
}

// Started on a single output, the saver's window is full screen there. A
// second output that comes while it runs, or that Xwayland learns of only
// after the saver's start, must not take that window along: sway puts a
// full-screen X window on the output with the focus.
TEST_F(Xwayland, AnOutputAddedWhileItRunsLeavesTheFirstCovered) {
  input.moveTo(640, 512);
  auto program = startSaver();
  ASSERT_TRUE(coversOutput(*program, "HEADLESS-1"));
  const std::string second = sway.addOutput(800, 600, false);
  EXPECT_TRUE(coversOutput(*program, second));
  EXPECT_TRUE(coversOutput(*program, "HEADLESS-1"));
  EXPECT_TRUE(staysUp(*program));
  EXPECT_TRUE(endsOnAMove(*program));
}

struct InputCase {
  const char* name;
  void (*give)(WaylandInput& input);
};

// Placed past the window manager, the windows still have the keyboard and
// the pointer. No click: sway gives a window placed past it the pointer
// only at the pointer's next move (1.7), or soon after it maps (1.10), and
// a click before that goes to what was under the pointer.
class XwaylandOnTwoOutputs : public Xwayland, public testing::WithParamInterface<InputCase> {
 protected:
  XwaylandOnTwoOutputs() { sway.addOutput(800, 600); }
};

TEST_P(XwaylandOnTwoOutputs, EachInputEndsItWithStatusZero) {
  input.moveTo(640, 512);
  auto program = startSaver();
  ASSERT_TRUE(staysUp(*program));
  GetParam().give(input);
  EXPECT_TRUE(endsWithZero(*program, GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(EachInput, XwaylandOnTwoOutputs,
                         testing::Values(InputCase{"move",
                                                   [](WaylandInput& input) { moveAsAMouseDoes(input); }},
                                         InputCase{"key", [](WaylandInput& input) { input.tap(KEY_X); }}),
                         CaseName{});

}  // namespace
}  // namespace e2e
