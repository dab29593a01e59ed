// The saver on a Wayland desktop through Xwayland: a headless sway, real
// pointer input from a virtual pointer, and the saver run as the session's
// user, as an idle tool of that session would start it.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Fixture.h"
#include "support/wayland/SwayCompositor.h"

namespace e2e {
namespace {

using support::SwayCompositor;
using support::WaylandInput;

// How long a saver must stay once its window is up: one that ends by itself
// on the move its own mapping brings does so within 100 ms.
constexpr Millis STAYS_FOR = 500ms;

class Xwayland : public testing::Test {
 protected:
  Xwayland() : sway(1280, 1024), input(sway.waylandSocket()), x(sway.xDisplay()) {}

  std::unique_ptr<Process> startSaver(const std::map<std::string, std::string>& extra = {}) {
    Process::Setup run;
    run.argv = sway.asUser({E2E_TARVOLIN, "/s"});
    run.env = sway.environment();
    // With WAYLAND_DISPLAY the saver would be a Wayland client of its own;
    // started with only DISPLAY, it reaches the session through Xwayland.
    run.env.erase("WAYLAND_DISPLAY");
    run.env["PATH"] = "/usr/bin:/bin";
    run.env["LANG"] = "C.UTF-8";
    run.env["HOME"] = sway.runtimeDir().string();
    for (const auto& [name, value] : extra) run.env[name] = value;
    const std::string log = "run-" + std::to_string(++runs);
    run.stdoutPath = logs.path() / (log + ".out");
    run.stderrPath = logs.path() / (log + ".err");
    return std::make_unique<Process>(run);
  }

  // The saver's window up on Xwayland, then a while without input.
  testing::AssertionResult staysUp(Process& program) {
    const auto window = x.waitForWindow(SAVER_TITLE, MAP_TIMEOUT, &program);
    if (!window)
      return testing::AssertionFailure() << "no saver window on " << sway.xDisplay() << ": "
                                         << program.stderrText();
    sleepFor(STAYS_FOR);
    if (!program.running())
      return testing::AssertionFailure() << "ended by itself " << millisSince(program.startedAt())
                                         << " ms after it started: " << program.stderrText();
    return testing::AssertionSuccess();
  }

  // A real move: a mouse sends a run of small steps, some milliseconds
  // apart, and the toolkit folds those that queue up into one.
  void moveAsAMouseDoes() {
    for (int step = 0; step < 5; ++step) {
      input.moveBy(2, 0);
      sleepFor(10ms);
    }
  }

  testing::AssertionResult endsOnAMove(Process& program) {
    moveAsAMouseDoes();
    const std::optional<ExitStatus> status = program.waitExit(EXIT_TIMEOUT);
    if (!status) return testing::AssertionFailure() << "still running after a pointer move";
    if (!status->exitedZero()) return testing::AssertionFailure() << "ended with " << *status;
    return testing::AssertionSuccess();
  }

  support::TempDir logs{"tarvolin-xwayland"};
  SwayCompositor sway;
  WaylandInput input;
  XClient x;
  int runs = 0;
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
