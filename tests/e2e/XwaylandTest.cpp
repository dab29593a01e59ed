// The saver on a Wayland desktop through Xwayland: a headless sway, real
// pointer input from a virtual pointer, and the saver run as the session's
// user, as an idle tool of that session would start it.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Fixture.h"
#include "SwaySaver.h"

namespace e2e {
namespace {


class Xwayland : public SwaySaverTest {
 protected:
  Xwayland() : SwaySaverTest(Route::Xwayland, {.width = 1280, .height = 1024}), x(sway.xDisplay()) {}

  // The saver's window up on Xwayland, then a while without input.
  testing::AssertionResult staysUp(Process& program) {
    const auto window = x.waitForWindow(SAVER_TITLE, MAP_TIMEOUT, &program);
    if (!window)
      return testing::AssertionFailure() << "no saver window on " << sway.xDisplay() << ": "
                                         << program.stderrText();
    return e2e::staysUp(program);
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

}  // namespace
}  // namespace e2e
