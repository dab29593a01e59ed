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

// A Wayland session makes Qt take its Wayland plugin where one is installed
// (Debian's qt6-wayland is). The saver goes through X all the same: there it
// can hide the pointer, and its one-copy key is the X display's.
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

// swayidle, the idle tool of sway and the other wlroots desktops, run as
// the README says: each idle period starts the saver once, it stays while
// nobody touches anything, and input ends it.
TEST_F(Xwayland, SwayidleStartsTheSaverInEachIdlePeriodAndInputEndsIt) {
  constexpr int PERIODS = 3;
  const std::filesystem::path starts = sway.runtimeDir() / "starts";
  // swayidle's shell runs as the session's user, who may not reach into the
  // build tree (CI builds under /root): the saver goes where that user can
  // run it.
  const std::filesystem::path saver = sway.runtimeDir() / "tarvolin";
  std::filesystem::copy_file(E2E_TARVOLIN, saver);
  ASSERT_EQ(chown(saver.c_str(), sway.user().uid, sway.user().gid), 0);
  const std::string locker = "echo start >> '" + starts.string() + "'; exec '" + saver.string() + "' /s";
  Process::Setup idle;
  idle.argv = sway.asUser({E2E_SWAYIDLE, "-w", "timeout", "2", locker});
  idle.env = sway.environment();
  idle.env["PATH"] = "/usr/bin:/bin";
  idle.env["LANG"] = "C.UTF-8";
  idle.env["HOME"] = sway.runtimeDir().string();
  idle.stdoutPath = logs.path() / "swayidle.out";
  idle.stderrPath = logs.path() / "swayidle.err";
  input.moveTo(300, 300);
  Process tool(idle);

  const auto startsSoFar = [&starts] {
    std::ifstream in(starts);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  };
  for (int period = 1; period <= PERIODS; ++period) {
    SCOPED_TRACE("idle period " + std::to_string(period));
    const auto window = x.waitForWindow(SAVER_TITLE, MAP_TIMEOUT, &tool);
    ASSERT_TRUE(window) << "no saver came: " << tool.stderrText();
    sleepFor(1s);
    ASSERT_TRUE(x.findMapped(SAVER_TITLE)) << "the saver ended by itself";
    EXPECT_EQ(startsSoFar(), period);
    EXPECT_TRUE(x.pointerHidden());
    moveAsAMouseDoes();
    ASSERT_TRUE(x.waitUntilDestroyed(window->id, EXIT_TIMEOUT)) << "input did not end the saver";
    EXPECT_FALSE(x.pointerHidden());
    ASSERT_TRUE(tool.running()) << tool.stderrText();
  }
  EXPECT_EQ(startsSoFar(), PERIODS);
}

}  // namespace
}  // namespace e2e
